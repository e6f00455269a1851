; The player routine run from the cartridge, its variables placed in RAM.
PlayerSetup:
	ret
	include "player.asm"
