// The dialogue's two texts, as the user sees them. "nummber" is the
// program's own spelling, kept as it has always been: the output is fixed
// byte for byte, so do not correct it.
#ifndef SERIES_DIALOGUE_H
#define SERIES_DIALOGUE_H

constexpr const char prompt[] = "\n\nType the nummber of terms: ";
constexpr const char label[] = "\n\nSum of the series: ";

#endif
