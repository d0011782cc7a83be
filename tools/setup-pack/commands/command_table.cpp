/*
 * Holds the table of setup-pack's six file commands and their help. Each CommandSpec pairs a
 * Command with its name, a one-line usage, the option names it accepts, its operand count and a
 * long help text. Commands() builds that vector once. The two FindCommand overloads look an entry
 * up by name or by enum value, and OverviewHelp joins the usages to the rules that all commands
 * share. kHelp and kVersion have no entry, so both lookups give null for them, and their lines in
 * the overview are written by hand.
 */
#include "tools/setup-pack/commands/command_table.h"

#include "tools/setup-pack/commands/installed_templates.h"

namespace setup_pack {
namespace {

// The help text of create, stored in create's CommandSpec. Its first line repeats the usage string
// of create's entry in Commands(), and the options it describes are that entry's option list. A
// new option therefore goes into all three places, since nothing here ties the prose to the table.
const char kCreateHelp[] = R"(usage: setup-pack create [--key K] [--target T] [--folder NAME] DIR ARCHIVE

Packs the folder DIR into the raw archive file ARCHIVE.

  DIR        the package's files: a folder C and a folder S for a library package (with the
             manifest id.txt next to them), a folder P for an application setup
  ARCHIVE    the archive file to write (replaced when it exists)
  --key K    the archive key, decimal or 0x-hexadecimal (default 0x5EC7A11E); the installer
             that carries the archive must use the same key
  --target T the IDEs a library package is for (id.txt's S value): D1 to D9 for Delphi, C1 to C9
             for C++Builder, BDS3 to BDS37 for BDS (RAD Studio) 3.0 to 37.0, several separated
             by commas (D7,BDS22,BDS23); the installer installs into each one that is
             installed (see "MANIFEST" in setup-pack(1))
  --folder NAME
             the product folder a library package is installed into below the IDE's root
             folder (id.txt's D value)

With --target or --folder and no id.txt in DIR, the package gets an id.txt written from them
(in the columns the installer reads); with an id.txt in DIR, they must say what it says.

Entries are named relative to DIR with backslashes (id.txt, C, C\lib, C\lib\x.dcu) and keep each
file's modification time (local time, 2-second steps, 1980 at the earliest) and read-only bit.
Names are stored in Windows-1252 when it spells them all (and the manifest's values), else in
UTF-8 (Japanese, Greek or Cyrillic names); create says which, and an archive in UTF-8 is
embedded with --code-page utf-8 (build stores the code page itself). id.txt is read as UTF-8.
The same folder always gives the same bytes. Nothing is written unless "setup-pack verify" would
pass the archive; every problem found is said, each on a line of its own: names that are no
UTF-8 text or that Windows does not allow, names over 255 bytes once stored,
destinations over 255 characters below a typical target folder, files over 2 GiB, archives
over 18,000,000 bytes, a manifest the installer cannot use, and the rest of what verify checks.

example:
  setup-pack create --target D7 --folder "Quantix Grid" components/ components.pak
)";

// The help text of embed. It documents --code-page, which EmbedOptions() appends to the shared
// installer options. The usage lines wrap the same options, in the same order, as the single-line
// usage string of embed's table entry.
const char kEmbedHelp[] = R"(usage: setup-pack embed [--key K] [--job library|application] [--caption TEXT]
                        [--drop-signature] [--icon FILE.ico] [--company TEXT] [--product TEXT]
                        [--product-version A.B.C.D] [--description TEXT] [--copyright TEXT]
                        [--code-page ansi|1252|utf-8] TEMPLATE ARCHIVE OUT

Makes the installer OUT: a copy of the installer program TEMPLATE carrying the raw archive
ARCHIVE (from "setup-pack create") and the caption TEXT. OUT stores the archive and nothing of
the package block's empty rest, and the archive's length and CRC-32, which the installer checks
before it runs.

  TEMPLATE   an installer program (Setup.exe) with one package block and one settings record
  ARCHIVE    a raw archive of at most 18,000,000 bytes
  OUT        the installer to write; written under a temporary name and renamed into place
  --key K    the key ARCHIVE was made with (default 0x5EC7A11E); stored for the installer
  --job J    library: install a component library into its IDE (needs id.txt); the
             installer asks for administrator rights
             application: unpack P into the temporary folder and run its Setup.exe; the
             installer runs as the user who starts it
             (default: the job TEMPLATE already has)
  --caption TEXT
             the window caption, at most 40 bytes once stored in the code page (default:
             TEMPLATE's caption)
  --code-page C
             the code page ARCHIVE's names (and the caption) are stored in: ansi, the ANSI
             code page of the system the installer runs on, as an archive made elsewhere means
             (default); 1252, Windows-1252; utf-8, UTF-8 (what create says it wrote)
  --drop-signature
             leave out TEMPLATE's Authenticode signature. A package changes the bytes the
             signature covers, so a signed TEMPLATE is refused without this switch; sign OUT
             once it is built (osslsigncode, signtool). OUT is then the installer that
             the unsigned TEMPLATE gives.
  --icon FILE.ico
             the installer's icon in place of TEMPLATE's (Explorer, the taskbar, the window):
             an icon file of at most 1 MiB, with every image it holds (PNG-compressed
             256x256 ones included)
  --company TEXT, --product TEXT, --description TEXT, --copyright TEXT
             CompanyName, ProductName, FileDescription and LegalCopyright of the installer's
             version information (Explorer's Properties, Details; the administrator prompt
             names the program by its description): at most 255 characters, no control
             characters; an empty TEXT leaves the string out
  --product-version A.B.C.D
             the file and product version: up to four numbers of 0 to 65535, the missing
             ones 0 (2.4 is 2.4.0.0); also the FileVersion and ProductVersion strings

Every installer carries version information (U.S. English): what the options above do not give
is its own. FileDescription is "Setup" and the caption, ProductName the caption, FileVersion
the version of setup-pack; OriginalFilename is always OUT's file name.

Nothing is written unless "setup-pack verify" would pass OUT; every problem found is said, each
on a line of its own. A package made with another key than --key says so: its id.txt, or its
programs (.exe, .dll, .bpl, .ocx), do not read as what they are under the wrong key.

example:
  setup-pack embed --job library --caption "Vexilor Components 2.4" Setup.exe components.pak Vexilor-Setup.exe
  setup-pack embed --icon vexilor.ico --company "Vexilor Software" --product "Vexilor Components" \
      --product-version 2.4 Setup.exe components.pak Vexilor-Setup.exe
)";

// The help text of build. Its options are create's --target and --folder plus embed's options
// without --code-page, matching BuildOptions(). For most details it points to "help create" and
// "help embed" rather than repeating them, so those two texts must keep describing the shared
// options.
const char kBuildHelp[] = R"(usage: setup-pack build [--key K] [--job library|application] [--caption TEXT]
                        [--drop-signature] [--target T] [--folder NAME] [--icon FILE.ico]
                        [--company TEXT] [--product TEXT] [--product-version A.B.C.D]
                        [--description TEXT] [--copyright TEXT] TEMPLATE DIR OUT

Packs the folder DIR and embeds it into a copy of TEMPLATE in one step: the same as create
followed by embed, without the archive file in between.

  TEMPLATE   an installer program (Setup.exe) with one package block and one settings record
  DIR        the package's files (see "setup-pack help create")
  OUT        the installer to write; written under a temporary name and renamed into place
  --key K    the archive key, decimal or 0x-hexadecimal (default 0x5EC7A11E)
  --job J    library or application (default: the job TEMPLATE already has); a library
             package needs a part C or S, an application one P\Setup.exe
  --caption TEXT
             the window caption, at most 40 bytes once stored in the package's code page
             (default: TEMPLATE's caption)
  --drop-signature
             leave out TEMPLATE's Authenticode signature (see "setup-pack help embed")
  --target T, --folder NAME
             the manifest's values, written as id.txt when DIR has none (see
             "setup-pack help create")
  --icon FILE.ico, --company TEXT, --product TEXT, --product-version A.B.C.D,
  --description TEXT, --copyright TEXT
             the installer's icon and version information (see "setup-pack help embed")

Nothing is written unless "setup-pack verify" would pass OUT; every problem found is said, each
on a line of its own.

example:
  setup-pack build --job library --target D7,BDS22,BDS23 --folder "Quantix Grid" \
      --caption "Quantix Grid 3.1" Setup.exe components/ Quantix-Setup.exe
  setup-pack build --job library --caption "Vexilor Components 2.4" --icon vexilor.ico \
      --company "Vexilor Software" --product-version 2.4.0.17 Setup.exe components/ Vexilor-Setup.exe
)";

// The help text of list. List's table entry accepts only --code-page, so no key can be given. The
// text accordingly says the manifest is read with the installer's stored key or the default one.
const char kListHelp[] = R"(usage: setup-pack list [--code-page C] FILE

Lists the entries of FILE, a raw archive or a built installer, in stored order, one per line:

  name<TAB>size<TAB>0xATTRIBUTES<TAB>YYYY-MM-DD HH:MM:SS

Folders end in a backslash; the date-time is the stored local DOS date-time. A last line counts
the entries and their data bytes. A damaged archive is listed up to where its walk stopped, and
the error says at which entry index and byte offset (exit status 2). An installer's version
information comes first, a line each: "file version: A.B.C.D", "product version: A.B.C.D",
then "NAME: TEXT" for each of its strings. Then, when id.txt names its IDEs well (read with the
installer's stored key, or the default one), a line for each and the registry value the
installer reads its root folder from:

  target BDS23: RootDir of HKEY_LOCAL_MACHINE\SOFTWARE\Embarcadero\BDS\23.0 (32-bit view), else
  of HKEY_CURRENT_USER\SOFTWARE\Embarcadero\BDS\23.0

Names are decoded with the installer's code page (a raw archive: with --code-page C, ansi by
default; see "setup-pack help embed").

example:
  setup-pack list Vexilor-Setup.exe
)";

// The help text of verify, whose table entry takes --key and --code-page and one operand. The
// bullet list of checks is plain prose kept apart from any checking code, so it changes only when
// it is edited here.
const char kVerifyHelp[] = R"(usage: setup-pack verify [--key K] [--code-page C] FILE

Checks FILE, a raw archive or a built installer, for what would trip the installer, prints each
problem on a line of its own and exits with 1 when there is any, else prints "OK" and exits
with 0. Checked:
  - the archive walks whole to its end: every header complete, no negative size before the end,
    no data running past the end;
  - every name is in a known part: C, S or P (first component) or the root file id.txt;
  - every component is a plain Windows name (not empty, not dots and blanks only, not ending in
    a dot or a blank, none of < > : " / \ | ? * or control characters, no device name such as
    NUL, COM0, COM1.txt or LPT3);
  - every file's folder was made by an earlier folder entry of its part or is the part folder;
  - no two files, and no file and folder, share a name as Windows compares names (without case);
  - the package holds entries, and a raw archive fits in an installer (18,000,000 bytes);
  - every destination fits in 255 characters below a typical target folder: a 60-character
    root, then the manifest's D value (or Vexilor) for C and S, or Quillon for P, then a
    backslash and the entry's path below its part folder;
  - the manifest id.txt: it reads as text under the key, S is a list of targets (an upper-case D
    or C and a digit, or BDS and a version from 3 to 37; separated by commas, none twice, at most
    100 characters; among the facts, each target and the registry value it is looked up in),
    D (when given) a relative path of plain folder names whose first is none of the IDE's own
    (Bin, Lib, Source, ...: the library job would clear it);
  - every program (.exe, .dll, .bpl, .ocx) reads as a Windows program under the key (a wrong
    key shows here and in id.txt);
  - an installer's job finds its parts: library C or S, application P\Setup.exe;
  - an installer: one package block, one settings record with a known job, a caption of at most
    40 characters, an archive that matches the length and CRC-32 stored with it (the check the
    installer makes before it runs), and a manifest that asks for the execution level the job
    needs (requireAdministrator for library, asInvoker for application). Among an installer's
    facts: whether it carries an Authenticode signature (the line Authenticode signature:
    present, with the signature's size, or absent), its archive check and its execution level;
  - an installer's icon and version information: an icon group whose images are all there,
    each a PNG file or a bitmap (else: not an icon, --icon), and FileVersion and ProductVersion
    strings that are four numbers equal to the fixed versions (else: --product-version). Among
    the facts: the icon's images and the version information, as list shows it.
  --key K    the archive key for reading the manifest (default: the installer's stored key, or
             0x5EC7A11E for a raw archive)
  --code-page C
             the code page of the names (default: the installer's, shown among its facts;
             ansi for a raw archive)

example:
  setup-pack verify Vexilor-Setup.exe
)";

// The help text of extract. Its two operands, FILE and DEST, match the operand count of 2 in the
// table, and --prefix is an option that no other command's entry lists.
const char kExtractHelp[] = R"(usage: setup-pack extract [--key K] [--prefix P] [--code-page C] FILE DEST

Writes the entries of FILE, a raw archive or a built installer, below the folder DEST (made
when missing), with their stored dates and attributes, the way the installer writes them.

  FILE         a raw archive or an installer
  DEST         the folder to write into
  --prefix P   only the entries of part P (C, S or P), written as the installer's pass writes
               them: C\lib\x.dcu lands in DEST\lib\x.dcu (default: every entry, C\lib\x.dcu in
               DEST\C\lib\x.dcu)
  --key K      the archive key (default: the installer's stored key, or 0x5EC7A11E)
  --code-page C
               the code page of the names (default: the installer's; ansi for a raw
               archive)

Refused before anything is written: entries whose names would leave DEST (a .. component, an
absolute path, a drive letter, an empty component, a Windows device name such as NUL or
COM1.txt, a component ending in a dot or a blank), entries Windows would write onto one another
(names equal without case, a file and a folder of one name), a file whose folder no entry makes,
an entry that would overwrite FILE itself, and a prefix no entry has. A link already in DEST where
an entry goes is replaced by a real folder or file, never followed. A failure while writing (a
full disk, a file that cannot be replaced) stops the extraction: the entries written before it
stay in DEST, and the message names the entry that failed.

example:
  setup-pack extract --prefix C Vexilor-Setup.exe unpacked/
)";

// The options of the two commands that write installers.
std::vector<std::string> InstallerOptions() {
  // The list that embed and build share, so that both accept the same installer settings. It is
  // returned by value, so each caller extends its own copy without touching the other's. The list
  // does not mark switches: --drop-signature sits among names that take values.
  return {"--key",     "--job",     "--caption",         "--drop-signature", "--icon",
          "--company", "--product", "--product-version", "--description",    "--copyright"};
}

// embed takes the code page of an archive made elsewhere.
std::vector<std::string> EmbedOptions() {
  // Starts from the ten shared names and adds --code-page, giving embed eleven option names.
  std::vector<std::string> options = InstallerOptions();
  options.push_back("--code-page");
  return options;
}

// build also packs a folder, as create does (and chooses the code page itself).
std::vector<std::string> BuildOptions() {
  std::vector<std::string> options = InstallerOptions();
  // Appends --target and --folder after the shared names, giving build twelve. --code-page is left
  // out because build takes the code page from its plan.
  options.insert(options.end(), {"--target", "--folder"});
  return options;
}

// A function-local static, built on the first call and kept for the rest of the program's life.
// Its lifetime keeps the pointers that FindCommand returns valid. Its order is the order in which
// OverviewHelp prints the usage lines.
const std::vector<CommandSpec>& Commands() {
  // The operand counts follow the operands named in each usage string: create 2 (DIR ARCHIVE),
  // embed and build 3, list and verify 1, extract 2. Embed and build take their option lists from
  // the helpers above; the other commands list theirs inline.
  static const std::vector<CommandSpec> commands = {
      {Command::kCreate, "create",
       "setup-pack create [--key K] [--target T] [--folder NAME] DIR ARCHIVE",
       {"--key", "--target", "--folder"}, 2, kCreateHelp},
      {Command::kEmbed, "embed",
       "setup-pack embed [--key K] [--job library|application] [--caption TEXT] "
       "[--drop-signature] [--icon FILE.ico] [--company TEXT] [--product TEXT] "
       "[--product-version A.B.C.D] [--description TEXT] [--copyright TEXT] "
       "[--code-page ansi|1252|utf-8] TEMPLATE ARCHIVE OUT",
       EmbedOptions(), 3, kEmbedHelp},
      {Command::kBuild, "build",
       "setup-pack build [--key K] [--job library|application] [--caption TEXT] "
       "[--drop-signature] [--target T] [--folder NAME] [--icon FILE.ico] [--company TEXT] "
       "[--product TEXT] [--product-version A.B.C.D] [--description TEXT] [--copyright TEXT] "
       "TEMPLATE DIR OUT",
       BuildOptions(), 3, kBuildHelp},
      {Command::kList, "list", "setup-pack list [--code-page C] FILE", {"--code-page"}, 1,
       kListHelp},
      {Command::kVerify, "verify", "setup-pack verify [--key K] [--code-page C] FILE",
       {"--key", "--code-page"}, 1, kVerifyHelp},
      {Command::kExtract, "extract",
       "setup-pack extract [--key K] [--prefix P] [--code-page C] FILE DEST",
       {"--key", "--prefix", "--code-page"}, 2, kExtractHelp},
  };
  return commands;
}

}  // namespace

// A linear, case-sensitive search for an exact name over the table's entries. It returns a pointer
// into the static table, which the caller does not own. "help", "--version" or an unknown word
// yields null.
const CommandSpec* FindCommand(const std::string& name) {
  for (const CommandSpec& spec : Commands()) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

// The same search, keyed by enum value. Command::kHelp and Command::kVersion have no entry and
// give null, so a caller wanting their usage or help must handle that case itself.
const CommandSpec* FindCommand(Command command) {
  for (const CommandSpec& spec : Commands()) {
    if (command == spec.command) return &spec;
  }
  return nullptr;
}

// Builds the text of help given without a command. It writes a title line, then one indented usage
// line per table entry in table order, then the hand-written help and --version lines, then the
// rules that hold for every command.
std::string OverviewHelp() {
  std::string text =
      "setup-pack: makes installer packages, and lists, verifies and extracts them.\n\n";
  // Wrapping spec.usage in std::string makes the + a string concatenation; two const char*
  // operands cannot be added.
  for (const CommandSpec& spec : Commands()) text += "  " + std::string(spec.usage) + "\n";
  // The exit statuses and the rules on output written here are text only; nothing in this code
  // ties them to what the Run functions return.
  text +=
      "  setup-pack help COMMAND\n"
      "  setup-pack --version\n\n"
      "FILE is a raw archive (from create) or a built installer (from embed or build). K is a\n"
      "decimal or 0x-hexadecimal unsigned 32-bit archive key. Exit status: 0 done, 1 verify\n"
      "found problems, 2 bad arguments, bad input or a failure. Refused arguments and input\n"
      "change nothing; outputs of create, embed and build appear whole or not at all; an extract\n"
      "that fails while writing leaves what it wrote before the failure, and says so.\n\n"
      "example:\n"
      "  setup-pack build --job library --caption \"Vexilor Components 2.4\" Setup.exe "
      "components/ Vexilor-Setup.exe\n"
      "  setup-pack verify Vexilor-Setup.exe\n";
  const std::string templates = InstalledTemplatesText();
  // The installed-templates section is appended only when its text is non-empty. With no
  // templates, the help ends right after the examples, with no extra blank line.
  if (!templates.empty()) text += "\n" + templates;
  return text;
}

}  // namespace setup_pack
