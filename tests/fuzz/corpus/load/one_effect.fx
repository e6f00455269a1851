<?xml version="1.0"?>
<FxFile><Fx><Name>Disparo</Name><Volumes>Dww=</Volumes><Noises>ASg=</Noises><Frequencies><int>300</int><int>1000</int></Frequencies></Fx></FxFile>
