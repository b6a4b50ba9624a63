// braces on the header line, a material table, a stray brace
table fuzzTable { { 0, 1 } }
textures/fuzz/a {
	{
		map textures/fuzz/a
	}
}
}
textures/fuzz/after
{
}
