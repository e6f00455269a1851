; The player routine copied to RAM: its variables are inside it.
	include "ram.sym"
PlayerSetup:
	ld hl,Routine
	ld de,PlayerBase
	ld bc,RoutineEnd-Routine
	ldir
	ret
Routine:
	incbin "ram.bin"
RoutineEnd:
