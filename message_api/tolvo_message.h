/* The message API as a plain C ABI for script bindings and other languages.
 *
 * Objects are opaque handles, made by a _New function and released by the matching _Free
 * (NULL is allowed there). A handle given out by tolvoMessage_GetIncoming or _GetOutgoing is a
 * reference of its own to an object the container shares: release it with _Free as well.
 *
 * Texts go in as UTF-8 bytes with their length, so a NUL inside a text reaches the checks (and
 * is refused by them) instead of cutting the text short. Texts come out as a pointer to a buffer
 * owned by the object, NUL-terminated, with the length stored in *length when length is not
 * NULL; the buffer stays valid until the next call that changes that object, or its _Free.
 *
 * Results that say true or false are ints: 1 for true, 0 for false. A NULL handle gives 0 or
 * the empty text. Nothing here shows a window, writes a log or throws. */
#ifndef TOLVO_MESSAGE_H
#define TOLVO_MESSAGE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tolvoOutgoingMessage tolvoOutgoingMessage;
typedef struct tolvoIncomingMessage tolvoIncomingMessage;
typedef struct tolvoMessageContainer tolvoMessageContainer;

/* OutgoingMessage: set tolvoSMSport, DestinationMobile and MessageText, then Send. */
tolvoOutgoingMessage* tolvoOutgoingMessage_New(void);
void tolvoOutgoingMessage_Free(tolvoOutgoingMessage* message);
void tolvoOutgoingMessage_SetDestinationMobile(tolvoOutgoingMessage* message, const char* text,
                                               size_t length);
void tolvoOutgoingMessage_SetMessageText(tolvoOutgoingMessage* message, const char* text,
                                         size_t length);
void tolvoOutgoingMessage_SettolvoSMSport(tolvoOutgoingMessage* message, const char* text,
                                          size_t length);
const char* tolvoOutgoingMessage_GetDestinationMobile(const tolvoOutgoingMessage* message,
                                                      size_t* length);
const char* tolvoOutgoingMessage_GetMessageText(const tolvoOutgoingMessage* message,
                                                size_t* length);
const char* tolvoOutgoingMessage_GettolvoSMSport(const tolvoOutgoingMessage* message,
                                                 size_t* length);
int tolvoOutgoingMessage_Send(tolvoOutgoingMessage* message);

/* IncomingMessage: set tolvoSMSport (and AutoDelete), Read, take the three fields, Delete. */
tolvoIncomingMessage* tolvoIncomingMessage_New(void);
void tolvoIncomingMessage_Free(tolvoIncomingMessage* message);
void tolvoIncomingMessage_SettolvoSMSport(tolvoIncomingMessage* message, const char* text,
                                          size_t length);
void tolvoIncomingMessage_SetAutoDelete(tolvoIncomingMessage* message, int value);
const char* tolvoIncomingMessage_GettolvoSMSport(const tolvoIncomingMessage* message,
                                                 size_t* length);
int tolvoIncomingMessage_GetAutoDelete(const tolvoIncomingMessage* message);
const char* tolvoIncomingMessage_GetMobileNumber(const tolvoIncomingMessage* message,
                                                 size_t* length);
const char* tolvoIncomingMessage_GetMessageText(const tolvoIncomingMessage* message,
                                                size_t* length);
const char* tolvoIncomingMessage_GetMessageTime(const tolvoIncomingMessage* message,
                                                size_t* length);
/* The text as it came (MessageText is upper-cased) and the service centre's time stamp
 * ("2026-03-01T14:05:09+01:00"); empty for a record that has none. */
const char* tolvoIncomingMessage_GetOriginalText(const tolvoIncomingMessage* message,
                                                 size_t* length);
const char* tolvoIncomingMessage_GetSmscTime(const tolvoIncomingMessage* message, size_t* length);
int tolvoIncomingMessage_Read(tolvoIncomingMessage* message);
int tolvoIncomingMessage_Delete(tolvoIncomingMessage* message);

/* tolvoMessage: one IncomingMessage and one OutgoingMessage, made when first asked for. The
 * setters make the container share the object given (the caller keeps its own handle); a NULL
 * object changes nothing. */
tolvoMessageContainer* tolvoMessage_New(void);
void tolvoMessage_Free(tolvoMessageContainer* container);
tolvoIncomingMessage* tolvoMessage_GetIncoming(tolvoMessageContainer* container);
tolvoOutgoingMessage* tolvoMessage_GetOutgoing(tolvoMessageContainer* container);
void tolvoMessage_SetIncoming(tolvoMessageContainer* container, const tolvoIncomingMessage* object);
void tolvoMessage_SetOutgoing(tolvoMessageContainer* container, const tolvoOutgoingMessage* object);

#ifdef __cplusplus
}
#endif

#endif
