// The tracer's own vocabulary: its error numbers and its file types, both
// registered at start-up (app_register_tables).
#include "app/app.h"

// Row texts in braces are tokens of the messages file; rows the program never
// raises are kept so numbers stay stable for anyone reading an old report.
// The trace's own numbers (512, 516) are here too, so the tracer needs no
// table but its own.
const ErrorTableRow error_app_rows[] = {
    {256, "{ENOTTYPE}"},  {257, "{EREPDEC}"}, {258, "{EREPNEG}"}, {259, "{EBADVAL}"},
    {277, "{EBU}"},       {278, "{EBD}"},     {279, "{EBB}"},     {280, "{EID}"},
    {281, "{EPCD}"},      {282, "{EPCL}"},    {283, "{ECR}"},     {512, "{EBADBITS}"},
    {513, "{EC00}"},      {514, "{EC01}"},    {515, "{EC02}"},    {516, "{ENOIMAGE}"},
    {517, "{ENOVECTOR}"}, {768, "{EVM00}"},   {1024, "{ES00}"},   {1280, "{EMODE}"},
    {1552, "{ED00}"},     {1553, "{EICO0}"},  {0, nullptr},
};

// Two rows share "wmf": the first wins a lookup by extension; JPEG has a row
// for each of its two extensions. 4093 has no
// extension, so it is the type of every unknown one.
const FileTypeRow filetype_app_rows[] = {
    {FILETYPE_BITMAP, "bmp", "Bitmap (*.bmp)"},
    {FILETYPE_PNG, "png", "PNG picture (*.png)"},
    {FILETYPE_JPEG, "jpg", "JPEG picture (*.jpg;*.jpeg)"},
    {FILETYPE_JPEG, "jpeg", "JPEG picture (*.jpg;*.jpeg)"},
    {FILETYPE_GIF, "gif", "GIF picture (*.gif)"},
    {FILETYPE_DATA, nullptr, "Data (*.dat)"},
    {FILETYPE_EMF, "emf", "Enhanced metafile (*.emf)"},
    {FILETYPE_SVG, "svg", "SVG document (*.svg)"},
    {FILETYPE_WMF, "wmf", "Windows metafile (*.wmf)"},
    {FILETYPE_PLACEABLE_WMF, "wmf", "Placeable metafile (*.wmf)"},
    {FILETYPE_DEFAULT, "dat", "Data (*.dat)"},
    {FILETYPE_END, nullptr, nullptr},
};
