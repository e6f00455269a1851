; The player routine as it runs from RAM, copied there from the cartridge.
	org 0E100h
PlayerBase:
	include "player.asm"
