// Message tokens: "{NAME}" in any user-visible text is replaced by the text
// stored for NAME in the messages store.
#ifndef ZARIR_SERVICES_MESSAGES_H
#define ZARIR_SERVICES_MESSAGES_H

#include "services/error.h"

// Replaces the token references in text in place, never letting the text
// reach capacity characters. Always null.
ErrorBlock *messages_expand(char *text, int capacity);

#endif
