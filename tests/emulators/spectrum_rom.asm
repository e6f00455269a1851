; ROM 0 of a Spectrum 128 for the player test: copies the routine and the effects
; into RAM (their first part is in this ROM, the rest in ROM 1), sets up IM 2 and
; starts every effect of the tables one after another, each once the previous one
; has ended. The emulator stops at Done.
	include "ram.sym"
	include "parts.inc"	; Part0Length, Part1Length: how RAM's image is split
Copier:	equ 5B00h

	org 0
	di
	ld sp,6000h
	ld hl,Part0
	ld de,RamStart
	ld bc,Part0Length
	ldir
	ld hl,CopyPart1		; runs from RAM while ROM 1 is paged in
	ld de,Copier
	ld bc,CopyPart1End-CopyPart1
	ldir
	call Copier
	ld a,1			; the vectors at 0100h-0200h all point to Interrupt
	ld i,a
	im 2
	call EFECTO_INIT
	ei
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
	jr z,Done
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
	call EFECTO_START
	ei
Wait:
	halt
	ld a,(EFECTO_PLAYING)
	or a
	jr nz,Wait
	pop de
	pop bc
	dec bc
	jr NextEffect
TableDone:
	pop hl
	jr NextTable
Done:
	jr Done

CopyPart1:
	ld bc,7FFDh
	ld a,10h		; ROM 1
	out (c),a
	ld hl,0
	ld de,RamStart+Part0Length
	ld bc,Part1Length
	ldir
	ld bc,7FFDh
	xor a			; ROM 0 again
	out (c),a
	ret
CopyPart1End:

	ds 0100h-$
	ds 257, 02h		; the IM 2 vector table: every vector is 0202h

	ds 0202h-$
Interrupt:
	push af
	push bc
	push de
	push hl
	call EFECTO_FRAME
FrameDone:
	pop hl
	pop de
	pop bc
	pop af
	ei
	reti

	ds 0300h-$
Part0:
	incbin "part0.bin"
	ds 4000h-$
