;Disparo
EFECTO0:	DB $2C, $1F, $01
			DB $E8, $3C, $08
			DB $FF
;Explosión
EFECTO1:	DB $D0, $7F, $1F
			DB $98, $8E, $14
			DB $28, $AC, $0A
			DB $B8, $B8, $05
			DB $FF
;Salto
EFECTO2:	DB $96, $0A, $00
			DB $8C, $0B, $00
			DB $82, $0C, $00
			DB $FF
;Silencio
EFECTO3:	DB $FF

; Sound effect player: MSX (ports $A0, $A1, $A2), AY-3-8910 channel C, frames of 3 bytes.
; Call EFECTO_INIT once first, EFECTO_START with an effect's address in HL, and EFECTO_FRAME
; once per video frame, from the frame interrupt; EFECTO_STOP ends an effect early.
; EFECTO_PLAYING is nonzero while an effect plays. Each call may change AF, BC, DE and HL.
; A frame is: tone bits 0-7; volume (bits 0-3) and tone bits 8-11 (bits 4-7); noise period (0: no noise).
; A frame whose first byte is $FF ends the effect and silences the channel.
EFECTO_INIT:
EFECTO_STOP:
	xor a
	ld (EFECTO_PLAYING),a
	ld e,a
	ld a,10
	out ($A0),a
	ld a,e
	out ($A1),a
	ret
EFECTO_FRAME:
	ld a,(EFECTO_PLAYING)
	or a
	ret z
	ld hl,(EFECTO_POINTER)
	ld a,(hl)
	cp $FF
	jr z,EFECTO_STOP
	ld e,a
	ld a,4
	out ($A0),a
	ld a,e
	out ($A1),a
	inc hl
	ld d,(hl)
	inc hl
	ld a,d
	rrca
	rrca
	rrca
	rrca
	and $0F
	ld e,a
	ld a,5
	out ($A0),a
	ld a,e
	out ($A1),a
	ld a,d
	and $0F
	ld e,a
	ld a,10
	out ($A0),a
	ld a,e
	out ($A1),a
	ld d,$20
	ld a,(hl)
	inc hl
	and $1F
	jr z,EFECTO_MIXER
	ld e,a
	ld a,6
	out ($A0),a
	ld a,e
	out ($A1),a
	ld d,0
EFECTO_MIXER:
	ld (EFECTO_POINTER),hl
	ld a,7
	out ($A0),a
	in a,($A2)
	ld l,a
	and $DB
	or d
	cp l
	ret z
	ld e,a
	ld a,7
	out ($A0),a
	ld a,e
	out ($A1),a
	ret
EFECTO_START:
	ld (EFECTO_POINTER),hl
	ld a,1
	ld (EFECTO_PLAYING),a
	ret
EFECTO_PLAYING:	DB 0
EFECTO_POINTER:	DW 0
