; The player routine as it runs from RAM, copied there from the cartridge.
	org 0E000h
PlayerBase:
	include "player.asm"
