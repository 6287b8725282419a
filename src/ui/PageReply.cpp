/*
 * Maps the reply kind onto the query callback: the success text, a failure with code 0, or an
 * immediate release.
 */
#include "ui/PageReply.h"

void deliverReply(const CommandReply& reply, const QueryCallbackPtr& callback) {
    switch (reply.kind) {
        case CommandReply::Kind::Success:
            callback->Success(reply.text);
            break;
        case CommandReply::Kind::Failure:
            callback->Failure(0, reply.text);
            break;
        case CommandReply::Kind::None:
            callback->release();
            break;
    }
}
