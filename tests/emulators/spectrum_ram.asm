; What the test ROM copies into RAM: the effects and (ram_place.asm) maybe the routine.
	org 6000h
RamStart:
	include "ram_place.asm"
	include "effects.asm"
