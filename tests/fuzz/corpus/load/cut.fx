<?xml version="1.0"?>
<FxFile><Fx><Name>