<?xml version="1.0" encoding="ISO-8859-1"?>
<FxFile><Fx><Name>Señal</Name><Volumes>////</Volumes><Noises>/w==</Noises><Frequencies><int>4095</int><int>4096</int></Frequencies></Fx></FxFile>