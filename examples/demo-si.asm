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
