; ROM 0 of a Spectrum 128 for the player test: copies the effects, and the routine
; unless it runs from this ROM (rom_place.asm), into RAM (the first part of that image is
; in this ROM, the rest in ROM 1), sets up IM 2 with the README's example (im2.asm)
; and starts the effects (starts.asm).
	include "ram.sym"
	include "parts.inc"	; Part0Length, Part1Length: how RAM's image is split
	include "mode.inc"	; Overlap: 0 or 1
Copier:	equ 5B00h
Priority:	equ 5C00h	; the last priority given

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
	call EFECTO_INIT
	xor a
	ld (Priority),a
	call ImInstall
	include "starts.asm"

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

	include "im2.asm"
	include "rom_place.asm"	; the routine when it runs from ROM

	ds 0800h-$
Part0:
	incbin "part0.bin"
	ds 4000h-$
