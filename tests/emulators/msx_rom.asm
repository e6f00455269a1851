; Cartridge test program: copies the player routine to RAM, hooks H.TIMI keeping
; the hook that was there, and starts every effect of the tables one after another,
; each once the previous one has ended. The emulator stops at Done.
HTIMI:	equ 0FD9Fh
RSLREG:	equ 0138h
ENASLT:	equ 0024h
EXPTBL:	equ 0FCC1h
OldHook:	equ 0E800h	; the previous H.TIMI, 5 bytes

	include "ram.sym"

	org 4000h
	db "AB"
	dw Boot
	dw 0, 0, 0, 0, 0, 0
Boot:
	di
	; page 2 from the cartridge's slot, which the BIOS has selected for page 1 only
	call RSLREG
	rrca
	rrca
	and 3
	ld c,a
	ld b,0
	ld hl,EXPTBL
	add hl,bc
	ld a,(hl)
	and 80h
	or c
	ld c,a
	inc hl
	inc hl
	inc hl
	inc hl
	ld a,(hl)
	and 0Ch
	or c
	ld h,80h
	call ENASLT
	di
	ld hl,Routine
	ld de,PlayerBase
	ld bc,RoutineEnd-Routine
	ldir
	call EFECTO_INIT
	ld hl,HTIMI
	ld de,OldHook
	ld bc,5
	ldir
	ld a,0C3h		; JP FrameHook at H.TIMI
	ld (HTIMI),a
	ld hl,FrameHook
	ld (HTIMI+1),hl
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

FrameHook:
	push af			; keep A, the VDP status the BIOS goes on with
	call EFECTO_FRAME
FrameDone:
	pop af
	jp OldHook

Routine:
	incbin "ram.bin"
RoutineEnd:

	include "effects.asm"

	ds 0C000h-$, 0FFh	; a 32K cartridge
