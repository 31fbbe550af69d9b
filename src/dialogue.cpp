// The program: one straight dialogue. It clears the screen, asks for the
// number of terms, adds up that many terms of 2/9 - 5/13 + 8/17 - ... and
// shows the sum until a key is pressed.
//
// The dialogue itself never flushes cout. On a terminal unitbuf shows every
// insertion at once; otherwise the tie of cin shows the prompt before the
// count is read, and the label and the sum go out at the normal end.
#include "dialogue.h"

#include <iostream>

#include "console.h"
#include "count_reader.h"
#include "floating_point.h"
#include "sum_formatter.h"
#include "summation.h"
#include "text_streams.h"

int main()
{
    start_floating_point();
    start_text_streams();

    float sum;
    float sign;
    // A count that cannot be read leaves n as it is: 0 adds no term.
    float n = 0.0f;

    clrscr();
    sign = 1.0f;
    sum = 0.0f;
    std::cout << prompt;
    read_count(std::cin, n);
    // From here on keys are the key wait's.
    start_key_wait();
    sum_series(n, sign, sum);
    std::cout << label;
    write_sum(std::cout, sum);
    getch();
    // A normal end is a success whatever key ended the wait, unless the
    // dialogue never fully reached standard output.
    return finish_text_streams() ? 0 : 1;
}
