/*
 * Builds the whole help text of rdstart as one string and returns it; nothing is printed here, so
 * the caller chooses the stream and the exit status. The text is fixed except for three file
 * locations, which come from the InstalledFiles passed in and are each set on a line of their own
 * below the words that describe them. The defaults, keys and variables it names are plain words,
 * not read from the code that acts on them, so a change to one of those has to be made here by
 * hand too.
 */
#include "rdstart/usage_text.h"

namespace rd {

std::string usage_text(const InstalledFiles& files) {
  // Gives one path as a finished line: four blanks, the path, a line end, so "/a/RD.HLP" becomes "
  // /a/RD.HLP". An empty path still yields a line, "(not known)", so that no description is left
  // with nothing below it. A long path is not wrapped.
  auto path_line = [](const std::filesystem::path& path) {
    return "    " + (path.empty() ? std::string("(not known)") : path.string()) + "\n";
  };
  // Neighbouring literals are joined before any + is applied, so each description must end in its
  // own \n for the path to start on a new line. The literals are broken by hand to fit 80 columns.
  // The order of the pieces is what pairs a description with its path: move both together. The
  // last path line supplies the text's closing line end.
  return std::string(
             "Usage: rdstart [OPTION]\n"
             "Keep mailing lists and print labels from them, on a 24 x 80 text screen.\n"
             "Start rdstart in the directory that holds your lists: that directory is\n"
             "drive C, the current drive.\n"
             "\n"
             "Options:\n"
             "  -h, --help     show this help and exit\n"
             "      --version  show the version and exit\n"
             "\n"
             "Keys: every answer, Y or N included, ends with RETURN, and a command letter\n"
             "does nothing until RETURN. Up/F1 and Down/F2 move between fields; Left, Right\n"
             "and Home move in a field; Del and Backspace delete; ESC goes one level back.\n"
             "EN and RETURN at the main menu end Roster Desk.\n"
             "\n"
             "Environment:\n"
             "  ROSTER_DRIVE_A ... ROSTER_DRIVE_Z\n"
             "                 the directory that stands for that drive letter, where a\n"
             "                 name such as B:MEMBERS is kept. Default: no such drive\n"
             "                 (\"Drive not in system.\"). ROSTER_DRIVE_C is not read:\n"
             "                 C is always the starting directory\n"
             "  ROSTER_PRINTER where printed lines go: file:PATH appends them to a file,\n"
             "                 command:PROGRAM ARGS sends each job to that program's\n"
             "                 input (no shell), pdf:DIRECTORY prints each job as a PDF\n"
             "                 file there (10 characters and 6 lines per inch, as a line\n"
             "                 printer on continuous forms). Default: the lp command\n"
             "                 found on PATH\n"
             "  ROSTER_PAPER   the paper of pdf: pages, A4 or Letter. Default: the\n"
             "                 locale's paper (LC_PAPER): Letter where it is Letter, else A4\n"
             "  ROSTER_PRINTER_OFFSET\n"
             "                 TOP,LEFT in millimetres: moves the print of pdf: pages down\n"
             "                 and right, to line it up with a sheet of labels. Default:\n"
             "                 0,0 (line 1 at the top edge, column 1 at the left edge)\n"
             "  ROSTER_SHEET   \"BRAND PART\", a sheet of labels of the catalogue (as\n"
             "                 rdtool sheets lists them): gives the paper and the offset\n"
             "                 of pdf: pages instead of ROSTER_PAPER and\n"
             "                 ROSTER_PRINTER_OFFSET. Default: those two\n"
             "  ROSTER_SHEETS_DIR\n"
             "                 the directory of the catalogue of label sheets. Default:\n"
             "                 /usr/share/libglabels-3.0/templates (glabels-data)\n"
             "  ESCDELAY       milliseconds to wait after ESC for the rest of a key's\n"
             "                 sequence. Default: 25\n"
             "  TERM           the terminal's type; a terminal that cannot place the\n"
             "                 cursor (TERM=dumb) is refused\n"
             "\n"
             "Files:\n"
             "  the help text that Get Help! (? at the main menu) shows: RD.HLP in the\n"
             "  starting directory, or else the installed copy (or the one beside rdstart)\n") +
         path_line(files.help_file()) + "  the manual: commands, keys, drives, files and the printer\n" +
         path_line(files.manual()) +
         "  the manual of error numbers (SEE MANUAL on the fatal-error screen): what\n"
         "  each number means and what to do\n" +
         path_line(files.error_manual());
}

}  // namespace rd
