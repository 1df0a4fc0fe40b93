// The error table of the toolkit and its services. Row texts in braces are tokens
// of the messages file; rows the program never raises are kept so numbers stay
// stable for anyone reading an old report.
#include "services/error.h"

const ErrorTableRow error_toolkit_rows[] = {
    {1, "Not enough memory, or not within *desktop world."},
    {2, "{EME}"},
    {3, "{ERD}"},
    {4, "{EWR}"},
    {5, "Memory is corrupt!"},
    {6, "{EINT}"},
    {7, "{ETEMP}"},
    {8, "{ENOTF}"},
    {9, "{ESVDG}"},
    {10, "{ENOWS}"},
    {11, "{EUXDS}"},
    {12, "{EUXRF}"},
    {13, "{EMEMAF}"},
    {14, "{EMEMBF}"},
    {15, "{EMEMAD}"},
    {16, "{EMEMFE}"},
    {17, "{EMEMCH}"},
    {18, "{EMEMBAD}"},
    {19, "{ENOTOKVAL}"},
    {20, "{ENOEVENT}"},
    {21, "{ETEMPX}"},
    {22, "{ETEMPF}"},
    {23, "{EREP}"},
    {24, "{ESCAN}"},
    {26, "{ELCAN}"},
    {28, "{ENOTFOUND}"},
    {29, "{ENOPRINTER}"},
    {30, "{EMAXSTRING}"},
    {31, "{EUNKFT}"},
    {0, nullptr},
};
