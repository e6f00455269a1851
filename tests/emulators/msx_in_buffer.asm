; The register-buffer form run from the cartridge, its variables and the register image
; in RAM. The image starts as the chip is, as a music routine that plays nothing keeps it.
PlayerSetup:
	ld hl,0E200h
	xor a
ImageRead:
	out (0A0h),a
	ld b,a
	in a,(0A2h)
	ld (hl),a
	inc hl
	ld a,b
	inc a
	cp 14
	jr c,ImageRead
	ret
	include "player.asm"
