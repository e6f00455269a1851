; The test program's starts, shared by the machines: every effect of the tables in
; turn, each once the previous one has ended (the plain start), or with Overlap one a
; frame with the priorities 1, 2, 3, 0, 1, ... The emulator stops at Done, once
; nothing plays. Runs with interrupts on; Priority is a byte of RAM.
	ld hl,Tables
NextTable:
	ld e,(hl)		; DE: the table, BC: its length
	inc hl
	ld d,(hl)
	inc hl
	ld c,(hl)
	inc hl
	ld b,(hl)
	inc hl
	ld a,d
	or e
	jr z,Finish
	push hl
NextEffect:
	ld a,b
	or c
	jr z,TableDone
	ex de,hl
	ld e,(hl)
	inc hl
	ld d,(hl)
	inc hl
	ex de,hl		; HL: the effect, DE: the next entry
	push bc
	push de
	di
	IF Overlap
	ld a,(Priority)
	inc a
	and 3
	ld (Priority),a
	call EFECTO_START_PRIORITY
	ELSE
	call EFECTO_START
	ENDIF
StartDone:
	ei
	IF Overlap
	halt
	ELSE
	call WaitSilence
	ENDIF
	pop de
	pop bc
	dec bc
	jr NextEffect
TableDone:
	pop hl
	jr NextTable
WaitSilence:
	halt
	ld a,(EFECTO_PLAYING)
	or a
	jr nz,WaitSilence
	ret
Finish:
	call WaitSilence
Done:
	jr Done
