<?xml version="1.0" encoding="utf-8"?>
<FxFile>
  <Fx><Name>Explosión
larga</Name><Volumes>Dw4MCA==</Volumes><Noises>HxQKBQ==</Noises><Frequencies><int>2000</int><int>$8A0</int><int>%1010</int><int>-3</int></Frequencies></Fx>
</FxFile>
