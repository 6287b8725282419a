#pragma once

#include <QString>

// Where the answers of a page's queries go: the bridge of that page, as its callbacks see it.
class QueryReplies {
public:
    virtual ~QueryReplies() = default;

    virtual void deliverReply(const QString& frame, int id, bool ok, int code, const QString& text,
                              bool finishes) = 0;
    // Forgets one query that will never be answered.
    virtual void forget(const QString& frame, int id) = 0;
};
