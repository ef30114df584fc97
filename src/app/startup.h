#pragma once

class TApplication;

// Creates the main form into its global, the program's being TForm1 into Form1.
using MainFormCreator = void (*)(TApplication &application);

void CreateForm1(TApplication &application);

// The program's start-up: its identity, --help and --version (which end it), the memory
// policy, the application object, the translations for the user's language, the style
// "Luna", the main form and the message loop until the main form closes. Returns
// the exit code: 0 after the loop, 1 when an error ends start-up. Tools and tests that
// must start exactly as the program does pass their own main form.
int RunMorvik(int &argc, char **argv, MainFormCreator createMainForm = CreateForm1);
