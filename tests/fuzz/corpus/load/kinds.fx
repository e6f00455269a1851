<?xml version="1.0"?>
<!DOCTYPE FxFile [<!ENTITY n "Nombre">]>
<!-- antes -->
<?pi datos?>
<FxFile a="1" b='&amp;'><!-- c --><?p q?><![CDATA[<x>]]><Fx><Name>&n;&amp;&#xF1;&#241;</Name><Volumes>AQID</Volumes><Noises>AQID</Noises><Frequencies><!-- x --><int>1</int><?p?><int>2</int><![CDATA[3]]></Frequencies></Fx></FxFile>
<!-- despues -->
