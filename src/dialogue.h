// The dialogue's two texts, as the user sees them.
#ifndef SERIES_DIALOGUE_H
#define SERIES_DIALOGUE_H

constexpr const char prompt[] = "\n\nType the nummber of terms: ";
constexpr const char label[] = "\n\nSum of the series: ";

#endif
