; What the test ROM copies into RAM: the player routine and the effects.
	org 6000h
RamStart:
	include "player.asm"
	include "effects.asm"
