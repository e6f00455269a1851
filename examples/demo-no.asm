;Disparo
EFECTO0:	DB $2C, $1F
			DB $E8, $3C
			DB $FF
;Explosión
EFECTO1:	DB $D0, $7F
			DB $98, $8E
			DB $28, $AC
			DB $B8, $B8
			DB $FF
;Salto
EFECTO2:	DB $96, $0A
			DB $8C, $0B
			DB $82, $0C
			DB $FF
;Silencio
EFECTO3:	DB $FF
