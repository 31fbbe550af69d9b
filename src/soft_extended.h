// Placeholder: the software double-extended arithmetic lands here.
#ifndef SERIES_SOFT_EXTENDED_H
#define SERIES_SOFT_EXTENDED_H
#endif
