#pragma once

// Answers -h/--help, --help-all and -v/--version: prints to stdout and ends the
// process with 0 (an unknown option beside them with 1, as Qt's parser does). Needs no
// display, so it must run before the application object exists. Returns only when the
// command line asks for none of them; Qt's own options (-platform, -style, ...) and
// anything else are left to the application object, as before.
void AnswerHelpAndVersion(int argc, char **argv);
