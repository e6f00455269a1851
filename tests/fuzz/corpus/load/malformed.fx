<FxFile>
<Fx><Name>A</Name><Volumes>AQ==</Volumes><Frequencies><int>1</int></Frequencies></Fx>
<Fx><Name>B</Fx>