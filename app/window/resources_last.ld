/* Added to the linker's own script (INSERT: the rest of the default script stays in force).
   The resource section goes last in the image, after the relocations, both in memory and in the
   file: setup-pack rewrites the resources of every installer it builds (the vendor's icon and
   version information), and a last section can grow without moving any code or data. */
SECTIONS
{
  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4)
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
  }
}
INSERT AFTER .reloc;
