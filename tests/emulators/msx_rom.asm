; Cartridge test program: sets up the player routine (place.asm: copied to RAM, or
; run from the cartridge with its variables in RAM), hooks H.TIMI with the README's
; example (hook.asm), and starts the effects (starts.asm).
RSLREG:	equ 0138h
ENASLT:	equ 0024h
EXPTBL:	equ 0FCC1h
Priority:	equ 0E800h	; the last priority given

	include "mode.inc"	; Overlap: 0 or 1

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
	call PlayerSetup
	call EFECTO_INIT
	xor a
	ld (Priority),a
	call HookInstall
	include "starts.asm"

	include "hook.asm"

	include "place.asm"

	include "effects.asm"

	ds 0C000h-$, 0FFh	; a 32K cartridge
