// zekplay: renders a score and sound effects through the zek engine into a WAV file.
#ifndef ZEKPLAY_H
#define ZEKPLAY_H

// Runs zekplay with a command line as main() gets it; returns the exit status:
// 0 done, 1 bad command line, 2 bad input file, 3 output not written.
int zekplay(int argc, char** argv);

#endif
