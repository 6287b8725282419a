// The page's texts, read from the source tree without a display: every language table holds the
// keys of the English one with filled values and the same placeholders, every key the page asks
// for exists, and no text a person sees is written into the scripts or the page outside the
// tables.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// VIEW_DIR has to be defined at compile time as a string literal. Every path below is built on it,
// so the tests read the view's files from the source tree and not from an installed copy.
const QString kViewDir = QStringLiteral(VIEW_DIR);

// Reads the whole file as UTF-8 and reports through ok whether it could be opened. If opening
// fails, the result is an empty string, so callers have to check ok before trusting the content.
QString readText(const QString& path, bool* ok) {
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? QString::fromUtf8(file.readAll()) : QString();
}

// --- a small JavaScript tokenizer ------------------------------------------------------------

struct Token {
    // Only the kinds the checks need are told apart: keywords stay Identifier tokens, and every
    // operator or bracket is Punct.
    enum Kind { Identifier, String, Template, Number, Regex, Punct };
    Kind kind = Punct;
    QString text;  // a string's value with escapes resolved; a template's text without ${…}
    int line = 0;
};

// Tokens stay usable up to the failing point, but callers treat a non-empty error as a reason to
// stop.
struct Tokens {
    QList<Token> list;
    QString error;  // empty when the whole file was read
};

// Decides whether a '/' opens a regular expression or is division, judged by the token before it.
// For example, "x = /a/g" follows '=' and is a regex, "a / b" follows an identifier and is
// division, and "return /a/" follows a listed keyword and is a regex. After ')', ']' or '}' a
// slash counts as division.
bool startsRegex(const QList<Token>& before) {
    if (before.isEmpty()) {
        return true;
    }
    const Token& last = before.last();
    if (last.kind == Token::Identifier) {
        static const QSet<QString> keywords{"return", "typeof", "case",  "in",   "of", "new",
                                            "delete", "void",   "throw", "else", "do"};
        return keywords.contains(last.text);
    }
    if (last.kind != Token::Punct) {
        return false;
    }
    return last.text != QLatin1String(")") && last.text != QLatin1String("]") &&
           last.text != QLatin1String("}");
}

// Splits JavaScript source into tokens in a single left-to-right pass and keeps a 1-based line
// number for each token. Whitespace and comments produce no tokens. The first malformed construct
// ends the scan with an error.
Tokens tokenize(const QString& source) {
    // Longer operators come first because the loop below takes the first match. This way ">>>="
    // wins over ">>>" and ">>", and "===" wins over "==".
    static const QStringList operators{
        ">>>=", "===", "!==", "**=", "<<=", ">>=", ">>>", "...", "&&=", "||=", "?\?=",
        "=>",   "==",  "!=",  "<=",  ">=",  "&&",  "||",  "??",  "?.",  "++",  "--",
        "+=",   "-=",  "*=",  "/=",  "%=",  "&=",  "|=",  "^=",  "**",  "<<",  ">>"};
    Tokens tokens;
    int line = 1;
    int i = 0;
    const int n = source.size();
    // Stores the message with the current line and hands back the tokens gathered so far, so each
    // caller can simply return fail(...).
    auto fail = [&](const QString& what) {
        tokens.error = QStringLiteral("line %1: %2").arg(line).arg(what);
        return tokens;
    };
    while (i < n) {
        const QChar c = source.at(i);
        // Newlines are counted here, before the general whitespace case, so that line numbers stay
        // right.
        if (c == QLatin1Char('\n')) {
            ++line;
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // A line comment runs up to the newline but does not consume it, so the next pass still
        // counts that line.
        if (source.mid(i, 2) == QLatin1String("//")) {
            while (i < n && source.at(i) != QLatin1Char('\n')) {
                ++i;
            }
            continue;
        }
        if (source.mid(i, 2) == QLatin1String("/*")) {
            const int end = source.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0) {
                return fail(QStringLiteral("unterminated comment"));
            }
            line += source.mid(i, end - i).count(QLatin1Char('\n'));
            i = end + 2;
            continue;
        }
        Token token;
        token.line = line;
        // In quoted strings the escapes are resolved, so the token text is the value the script
        // sees. For example, 'it\'s' becomes it's, and \n becomes a real newline.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            token.kind = Token::String;
            ++i;
            while (i < n && source.at(i) != c) {
                if (source.at(i) == QLatin1Char('\n')) {
                    return fail(QStringLiteral("line break in a string"));
                }
                if (source.at(i) == QLatin1Char('\\') && i + 1 < n) {
                    const QChar escaped = source.at(i + 1);
                    if (escaped == QLatin1Char('n')) {
                        token.text += QLatin1Char('\n');
                    } else if (escaped == QLatin1Char('t')) {
                        token.text += QLatin1Char('\t');
                    } else if (escaped == QLatin1Char('u') && i + 5 < n) {
                        token.text += QChar(source.mid(i + 2, 4).toUShort(nullptr, 16));
                        i += 4;
                    } else {
                        token.text += escaped;
                    }
                    i += 2;
                    continue;
                }
                token.text += source.at(i++);
            }
            if (i >= n) {
                return fail(QStringLiteral("unterminated string"));
            }
            ++i;
        } else if (c == QLatin1Char('`')) {
            token.kind = Token::Template;
            ++i;
            while (i < n && source.at(i) != QLatin1Char('`')) {
                if (source.at(i) == QLatin1Char('\\') && i + 1 < n) {
                    token.text += source.at(i + 1);
                    i += 2;
                    continue;
                }
                if (source.mid(i, 2) == QLatin1String("${")) {
                    // The expression inside is code, not text: skipped up to its closing brace.
                    int depth = 1;
                    i += 2;
                    while (i < n && depth > 0) {
                        if (source.at(i) == QLatin1Char('{')) {
                            ++depth;
                        } else if (source.at(i) == QLatin1Char('}')) {
                            --depth;
                        } else if (source.at(i) == QLatin1Char('\n')) {
                            ++line;
                        }
                        ++i;
                    }
                    // Each ${…} leaves one space in the text. For example, `Hello ${name}!` gives
                    // the text "Hello  !".
                    token.text += QLatin1Char(' ');
                    continue;
                }
                if (source.at(i) == QLatin1Char('\n')) {
                    ++line;
                }
                token.text += source.at(i++);
            }
            if (i >= n) {
                return fail(QStringLiteral("unterminated template"));
            }
            ++i;
        } else if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$')) {
            token.kind = Token::Identifier;
            while (i < n && (source.at(i).isLetterOrNumber() || source.at(i) == QLatin1Char('_') ||
                             source.at(i) == QLatin1Char('$'))) {
                token.text += source.at(i++);
            }
        } else if (c.isDigit()) {
            // A number takes in letters and dots as well, so "0x8000" and "1.5e3" each stay a
            // single token.
            token.kind = Token::Number;
            while (i < n && (source.at(i).isLetterOrNumber() || source.at(i) == QLatin1Char('.'))) {
                token.text += source.at(i++);
            }
        } else if (c == QLatin1Char('/') && startsRegex(tokens.list)) {
            token.kind = Token::Regex;
            // Inside a character class a '/' does not end the regex, so /[/]/ is read whole. A
            // backslash copies itself and the next character, so an escaped '/' or ']' cannot end
            // anything.
            bool inClass = false;
            ++i;
            while (i < n && (inClass || source.at(i) != QLatin1Char('/'))) {
                if (source.at(i) == QLatin1Char('\n')) {
                    return fail(QStringLiteral("line break in a regular expression"));
                }
                if (source.at(i) == QLatin1Char('\\')) {
                    token.text += source.at(i++);
                } else if (source.at(i) == QLatin1Char('[')) {
                    inClass = true;
                } else if (source.at(i) == QLatin1Char(']')) {
                    inClass = false;
                }
                if (i < n) {
                    token.text += source.at(i++);
                }
            }
            ++i;
            // Flags such as g or i after the closing slash are skipped and do not become part of
            // the token.
            while (i < n && source.at(i).isLetter()) {
                ++i;
            }
        } else {
            token.kind = Token::Punct;
            // The default is a single character. It is widened when a listed operator starts here,
            // and i then moves past exactly the text that was taken.
            token.text = c;
            for (const QString& op : operators) {
                if (source.mid(i, op.size()) == op) {
                    token.text = op;
                    break;
                }
            }
            i += token.text.size();
        }
        tokens.list.append(token);
    }
    return tokens;
}

// --- the message tables ----------------------------------------------------------------------

struct Table {
    // If a key appears twice, the later value replaces the earlier one. The key is also recorded
    // in duplicates so the tests can name it.
    QMap<QString, QString> messages;
    QStringList duplicates;
    QString error;
};

// `export default { key: 'value', … };` as the tables are written.
Table readTable(const QString& path) {
    // Parses a message table with the tokenizer and requires exactly "export default {" followed
    // by key ':' string pairs separated by commas. A trailing comma before '}' is accepted.
    Table table;
    bool ok = false;
    // Tokenizing comes before the ok check. A file that could not be read yields an empty string
    // and no tokenizer error, so the read failure is reported first.
    const Tokens tokens = tokenize(readText(path, &ok));
    if (!ok) {
        table.error = QStringLiteral("cannot read ") + path;
        return table;
    }
    if (!tokens.error.isEmpty()) {
        table.error = tokens.error;
        return table;
    }
    const QList<Token>& list = tokens.list;
    int i = 0;
    // Matches punctuation or identifiers only, never strings, so a quoted '}' or ':' in a message
    // is not taken for structure.
    auto is = [&](int at, const char* text) {
        return at < list.size() && list.at(at).text == QLatin1String(text) &&
               list.at(at).kind != Token::String;
    };
    if (!is(0, "export") || !is(1, "default") || !is(2, "{")) {
        table.error = QStringLiteral("does not start with `export default {`");
        return table;
    }
    i = 3;
    while (i < list.size() && !is(i, "}")) {
        const Token& key = list.at(i);
        // A key may be a bare identifier or a quoted string, but the value has to be a single
        // string literal. A template or a concatenation stops the parse with this line's error.
        if ((key.kind != Token::Identifier && key.kind != Token::String) || !is(i + 1, ":") ||
            i + 2 >= list.size() || list.at(i + 2).kind != Token::String) {
            table.error = QStringLiteral("line %1: not `key: 'text',`").arg(key.line);
            return table;
        }
        if (table.messages.contains(key.text)) {
            table.duplicates.append(key.text);
        }
        table.messages.insert(key.text, list.at(i + 2).text);
        i += 3;
        // After a pair, either a comma or the closing brace must follow. Anything else is reported
        // at the line of the value just read.
        if (is(i, ",")) {
            ++i;
        } else if (!is(i, "}")) {
            table.error = QStringLiteral("line %1: a comma is missing").arg(list.at(i - 1).line);
            return table;
        }
    }
    // This is reached when the tokens run out before a closing '}', as in a file cut off after a
    // comma.
    if (!is(i, "}")) {
        table.error = QStringLiteral("the table does not end with `}`");
    }
    return table;
}

// Collects the names written as {name}. For example, "{count} of {total} done" gives {count,
// total}. It is a set, so order and repetition do not matter when tables are compared.
QSet<QString> placeholders(const QString& text) {
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\w+)\\}"));
    QSet<QString> names;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text)) {
        names.insert(match.captured(1));
    }
    return names;
}

// Sorting makes the failure message the same on every run, since the order of a QSet is
// unspecified.
QString sortedJoin(const QSet<QString>& names) {
    QStringList list(names.begin(), names.end());
    list.sort();
    return list.join(QStringLiteral(", "));
}

// --- texts a person sees ---------------------------------------------------------------------

// Words, not marks: "—", "✕", "0x8000" or "E0" are no text to translate, nor are the names of
// JavaScript values shown as data.
bool isWords(const QString& text) {
    // Words need two letters in a row. "E0" and "0x8000" have only single letters, so they are not
    // treated as text.
    static const QRegularExpression word(QStringLiteral("\\p{L}{2,}"));
    static const QSet<QString> values{"undefined", "null", "true", "false", "NaN"};
    // A bare " null " is data and not text, because the value is trimmed before the lookup.
    return word.match(text).hasMatch() && !values.contains(text.trimmed());
}

// Only the equality operators count as comparisons. A string next to '<' is still treated as text.
bool isComparison(const Token& token) {
    return token.kind == Token::Punct &&
           (token.text == QLatin1String("===") || token.text == QLatin1String("!==") ||
            token.text == QLatin1String("==") || token.text == QLatin1String("!="));
}

// Templates count as text too, so `${n} files` is caught through its literal part.
bool isText(const Token& token) {
    return (token.kind == Token::String || token.kind == Token::Template) && isWords(token.text);
}

// The index just past the call's closing parenthesis, and its arguments as token ranges.
struct Arguments {
    // Each pair is a half-open token range. An empty call f() adds no range.
    QList<QPair<int, int>> ranges;  // [first, last) per argument
    // This stays -1 if the closing bracket is never found.
    int end = -1;
};

// Here, open is the index of the '(' token. Only Punct tokens move the depth, so brackets inside
// strings do not matter. Commas at depth 1 separate arguments. For f(a, [b, c], d) this gives
// three ranges, because the comma inside the list is at depth 2.
Arguments callArguments(const QList<Token>& list, int open) {
    Arguments arguments;
    int depth = 0;
    int start = open + 1;
    for (int i = open; i < list.size(); ++i) {
        const Token& token = list.at(i);
        if (token.kind != Token::Punct) {
            continue;
        }
        if (token.text == QLatin1String("(") || token.text == QLatin1String("[") ||
            token.text == QLatin1String("{")) {
            ++depth;
        } else if (token.text == QLatin1String(")") || token.text == QLatin1String("]") ||
                   token.text == QLatin1String("}")) {
            --depth;
            if (depth == 0) {
                // The i > start test means a trailing comma, as in f(a,), does not create an empty
                // last argument.
                if (i > start) {
                    arguments.ranges.append({start, i});
                }
                arguments.end = i + 1;
                return arguments;
            }
        } else if (token.text == QLatin1String(",") && depth == 1) {
            arguments.ranges.append({start, i});
            start = i + 1;
        }
    }
    return arguments;
}

// String tokens of an argument outside any nested call, list or object.
QList<Token> topLevelTexts(const QList<Token>& list, QPair<int, int> range) {
    // Depth is counted from the start of the range. In setStatus(e, t('key')), 'key' sits at depth
    // 1 and is not reported, while both branches of cond ? 'Yes' : 'No' are at depth 0 and are
    // reported.
    QList<Token> texts;
    int depth = 0;
    for (int i = range.first; i < range.second; ++i) {
        const Token& token = list.at(i);
        if (token.kind == Token::Punct) {
            if (token.text == QLatin1String("(") || token.text == QLatin1String("[") ||
                token.text == QLatin1String("{")) {
                ++depth;
            } else if (token.text == QLatin1String(")") || token.text == QLatin1String("]") ||
                       token.text == QLatin1String("}")) {
                --depth;
            }
        } else if (depth == 0 && isText(token) &&
                   !(i > range.first && isComparison(list.at(i - 1))) &&
                   !(i + 1 < range.second && isComparison(list.at(i + 1)))) {
            // A string compared with is a value, not a text.
            texts.append(token);
        }
    }
    return texts;
}

// Formats one finding as file:line: "text" followed by how it is shown, for example js/a.js:12:
// "Saved" shown by setStatus().
QString finding(const QString& file, const Token& token, const QString& where) {
    return QStringLiteral("%1:%2: \"%3\" %4").arg(file).arg(token.line).arg(token.text, where);
}

// Visible text written into a script: assigned to a property the page shows, set as an
// attribute a person or a screen reader meets, handed to el() as a child, or to a function
// that shows it.
QStringList scriptTexts(const QString& file, const QList<Token>& list) {
    // These are properties that put text on screen or in an accessible name. They are caught only
    // when written as .name = or .name += followed directly by a text literal.
    static const QSet<QString> shownProperties{"textContent", "innerText", "innerHTML",
                                               "outerHTML",   "title",     "placeholder",
                                               "ariaLabel",   "alt"};
    // Attribute names are matched both as object keys, as in {'aria-label': 'Close'}, and as the
    // first argument of setAttribute().
    static const QSet<QString> shownAttributes{"aria-label", "aria-valuetext", "aria-description",
                                               "title",      "placeholder",    "alt"};
    // function name -> index of the argument that is shown. The events' setConnection() is not
    // among them: its fixed English texts are what tools and tests wait for.
    static const QMap<QString, int> showingCalls{
        {"setStatus", 1},      {"notice", 0}, {"append", 0}, {"prepend", 0},
        {"createTextNode", 0}, {"alert", 0},  {"confirm", 0}};
    // Each token is checked against three patterns in turn: property assignment, attribute key in
    // an object, and a call of a listed function. A single token can add more than one finding.
    QStringList found;
    for (int i = 0; i < list.size(); ++i) {
        const Token& token = list.at(i);
        // The flag next means at least two tokens follow, which each pattern needs before it can
        // look at i + 2.
        const bool next = i + 2 < list.size();
        if (token.kind == Token::Identifier && shownProperties.contains(token.text) && i > 0 &&
            list.at(i - 1).text == QLatin1String(".") && next &&
            (list.at(i + 1).text == QLatin1String("=") ||
             list.at(i + 1).text == QLatin1String("+=")) &&
            isText(list.at(i + 2))) {
            found.append(finding(file, list.at(i + 2), "set as ." + token.text));
        }
        if ((token.kind == Token::Identifier || token.kind == Token::String) &&
            shownAttributes.contains(token.text) && next &&
            list.at(i + 1).text == QLatin1String(":") && list.at(i + 1).kind == Token::Punct &&
            isText(list.at(i + 2))) {
            found.append(finding(file, list.at(i + 2), "as attribute " + token.text));
        }
        if (token.kind != Token::Identifier || !next || list.at(i + 1).text != QLatin1String("(")) {
            continue;
        }
        // A dot before the name marks a method call. The el branch skips methods, but showingCalls
        // matches the name with or without a receiver, so x.append('Hi') is caught as well.
        const bool method = i > 0 && list.at(i - 1).text == QLatin1String(".");
        const Arguments arguments = callArguments(list, i + 1);
        // The setAttribute check applies only with exactly two arguments and a literal attribute
        // name. A name held in a variable is not checked.
        if (token.text == QLatin1String("setAttribute") && arguments.ranges.size() == 2) {
            const Token& name = list.at(arguments.ranges.at(0).first);
            if (name.kind == Token::String && shownAttributes.contains(name.text)) {
                for (const Token& text : topLevelTexts(list, arguments.ranges.at(1))) {
                    found.append(finding(file, text, "as attribute " + name.text));
                }
            }
        } else if (token.text == QLatin1String("el") && !method) {
            // For el(), the arguments from the third one on are examined.
            for (int a = 2; a < arguments.ranges.size(); ++a) {
                for (const Token& text : topLevelTexts(list, arguments.ranges.at(a))) {
                    found.append(finding(file, text, QStringLiteral("as a child of el()")));
                }
            }
        } else if (showingCalls.contains(token.text)) {
            // The map gives the argument that is shown. For setStatus(e, 'Saved') that is index 1,
            // and the call is skipped if it has fewer arguments.
            const int shown = showingCalls.value(token.text);
            if (shown < arguments.ranges.size()) {
                for (const Token& text : topLevelTexts(list, arguments.ranges.at(shown))) {
                    found.append(finding(file, text, "shown by " + token.text + "()"));
                }
            }
        }
    }
    return found;
}

// Message keys the script names literally: t('key'), setText(e, 'key'), setStatusKey(e, 'key'),
// setLabel(e, 'key') and {key: 'key', …} message parameters.
QList<Token> usedKeys(const QList<Token>& list) {
    // Each function name maps to the argument that holds the key. For example, setText(e, 'title')
    // takes index 1.
    static const QMap<QString, int> keyCalls{
        {"t", 0}, {"setText", 1}, {"setStatusKey", 1}, {"setLabel", 1}};
    QList<Token> keys;
    // The bound i + 2 keeps both lookahead tokens in range for the key: 'x' pattern.
    for (int i = 0; i + 2 < list.size(); ++i) {
        const Token& token = list.at(i);
        if (token.kind != Token::Identifier) {
            continue;
        }
        // An object property named key whose value is a non-empty string literal counts as a used
        // message key.
        if (token.text == QLatin1String("key") && list.at(i + 1).text == QLatin1String(":") &&
            list.at(i + 2).kind == Token::String && !list.at(i + 2).text.isEmpty()) {
            keys.append(list.at(i + 2));
        }
        if (keyCalls.contains(token.text) && list.at(i + 1).text == QLatin1String("(") &&
            (i == 0 || list.at(i - 1).text != QLatin1String("."))) {
            const Arguments arguments = callArguments(list, i + 1);
            const int index = keyCalls.value(token.text);
            if (index < arguments.ranges.size()) {
                const QPair<int, int> range = arguments.ranges.at(index);
                // Only an argument that is a single string token counts. t('a' + b) or t(name)
                // name no fixed key and are not checked.
                if (range.second - range.first == 1 && list.at(range.first).kind == Token::String) {
                    keys.append(list.at(range.first));
                }
            }
        }
    }
    return keys;
}

// --- the page --------------------------------------------------------------------------------

struct HtmlElement {
    // The tag is stored in lower case. The attributes are the raw text between the tag name and
    // '>', kept for later lookups.
    QString tag;
    QString attributes;
    int line = 0;
};

// Finds name="value" with double quotes only. The name must start the text or follow whitespace,
// so looking up title does not match data-title. Single-quoted or unquoted values give an empty
// string.
QString attribute(const QString& attributes, const QString& name) {
    const QRegularExpression pattern(
        QStringLiteral("(?:^|\\s)%1\\s*=\\s*\"([^\"]*)\"").arg(QRegularExpression::escape(name)));
    const QRegularExpressionMatch match = pattern.match(attributes);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The name must be followed by '=', whitespace or the end, so looking up data-i18n does not match
// inside data-i18n-label.
bool hasAttribute(const QString& attributes, const QString& name) {
    const QRegularExpression pattern(
        QStringLiteral("(?:^|\\s)%1(?:\\s*=|\\s|$)").arg(QRegularExpression::escape(name)));
    return pattern.match(attributes).hasMatch();
}

// Visible text of index.html that no data-i18n… attribute translates.
QStringList pageTexts(const QString& html, const QStringList& fixedIds, QStringList* keys) {
    // Void tags have no closing tag, so they are never pushed as open elements.
    static const QSet<QString> voidTags{"area",  "base", "br",   "col",    "embed", "hr", "img",
                                        "input", "link", "meta", "source", "track", "wbr"};
    // The window's title is the product's name, which the desktop and the tools look for.
    static const QSet<QString> unshown{"title", "script", "style"};
    // Each shown attribute maps to the data-i18n attribute that must sit on the same element when
    // its value is words.
    static const QMap<QString, QString> shownAttributes{{"aria-label", "data-i18n-label"},
                                                        {"title", "data-i18n-label"},
                                                        {"placeholder", "data-i18n-placeholder"},
                                                        {"alt", "data-i18n-label"}};
    // The pattern alternates between comments, declarations such as <!DOCTYPE …>, and tags. The
    // quoted-value part lets a '>' inside an attribute value stay within the tag. Comments are
    // matched lazily and can span lines.
    static const QRegularExpression markup(
        QStringLiteral("<!--.*?-->|<![^>]*>|<(/?)([a-zA-Z][\\w-]*)((?:[^>\"]|\"[^\"]*\")*)>"),
        QRegularExpression::DotMatchesEverythingOption);
    QStringList found;
    // This is the stack of currently open elements, outermost first, used to judge each piece of
    // text by where it sits.
    QList<HtmlElement> open;
    qsizetype position = 0;
    // Gives the 1-based line of an offset by counting the newlines before it.
    auto lineAt = [&](qsizetype offset) {
        return int(html.left(offset).count(QLatin1Char('\n'))) + 1;
    };
    auto checkText = [&](const QString& text, qsizetype offset) {
        if (!isWords(text)) {
            return;
        }
        const HtmlElement* parent = open.isEmpty() ? nullptr : &open.last();
        // Text anywhere under title, script or style, or under an element whose id is in fixedIds,
        // is exempt, however deep it sits.
        for (const HtmlElement& element : open) {
            if (unshown.contains(element.tag) ||
                fixedIds.contains(attribute(element.attributes, QStringLiteral("id")))) {
                return;
            }
        }
        // Only the direct parent counts. In <p data-i18n="x"><b>Hi</b></p> the text "Hi" is
        // reported, because its parent b has no data-i18n. Text with no open element at all is
        // reported as well.
        if (!parent || !hasAttribute(parent->attributes, QStringLiteral("data-i18n"))) {
            found.append(QStringLiteral("index.html:%1: \"%2\" has no data-i18n")
                             .arg(lineAt(offset))
                             .arg(text.simplified()));
        }
    };
    for (const QRegularExpressionMatch& match : markup.globalMatch(html)) {
        // The text between the previous match and this one is checked before the tag changes the
        // stack, so it is judged inside the elements that enclose it.
        checkText(html.mid(position, match.capturedStart() - position), position);
        position = match.capturedEnd();
        if (match.captured(0).startsWith(QLatin1String("<!"))) {
            continue;
        }
        const QString tag = match.captured(2).toLower();
        const QString attributes = match.captured(3);
        if (match.captured(1) == QLatin1String("/")) {
            // A closing tag pops up to and including the nearest element with the same name, which
            // also closes elements left unclosed inside it. A closing tag with no matching open
            // element empties the stack.
            while (!open.isEmpty()) {
                const bool same = open.last().tag == tag;
                open.removeLast();
                if (same) {
                    break;
                }
            }
            continue;
        }
        // Keys from all three data-i18n attributes are collected before the attribute check, so
        // the test of the keys sees every key the page uses.
        for (const char* name : {"data-i18n", "data-i18n-label", "data-i18n-placeholder"}) {
            const QString key = attribute(attributes, QString::fromLatin1(name));
            if (!key.isEmpty()) {
                keys->append(key);
            }
        }
        for (auto it = shownAttributes.constBegin(); it != shownAttributes.constEnd(); ++it) {
            const QString value = attribute(attributes, it.key());
            if (isWords(value) && !hasAttribute(attributes, it.value())) {
                found.append(QStringLiteral("index.html:%1: %2=\"%3\" has no %4")
                                 .arg(lineAt(match.capturedStart()))
                                 .arg(it.key(), value, it.value()));
            }
        }
        // An element written as <x/> closes itself and is not pushed.
        if (!voidTags.contains(tag) && !attributes.trimmed().endsWith(QLatin1Char('/'))) {
            open.append({tag, attributes, lineAt(match.capturedStart())});
        }
    }
    return found;
}

// The message tables other than English; languages.js is the list of languages, no table.
QStringList languageFiles() {
    // Only the top level of view/i18n is listed, sorted by name. en.js is removed because it is
    // the reference the others are compared with.
    QStringList files = QDir(kViewDir + QStringLiteral("/i18n"))
                            .entryList({QStringLiteral("*.js")}, QDir::Files, QDir::Name);
    files.removeAll(QStringLiteral("en.js"));
    files.removeAll(QStringLiteral("languages.js"));
    return files;
}

// The list of languages, view/i18n/languages.js: a module whose exported value is JSON, as the
// client reads it too.
QJsonArray languageList(QString* error) {
    bool ok = false;
    // The search for the marker below needs a newline in front of it, so the export has to start a
    // line that is not the first line of the file.
    const QByteArray source =
        readText(kViewDir + QStringLiteral("/i18n/languages.js"), &ok).toUtf8();
    if (!ok) {
        *error = QStringLiteral("cannot read languages.js");
        return {};
    }
    const QByteArray marker("\nexport default");
    const qsizetype at = source.indexOf(marker);
    if (at < 0) {
        *error = QStringLiteral("languages.js has no line starting with `export default`");
        return {};
    }
    // Everything after the marker is taken as JSON once surrounding whitespace and one trailing
    // semicolon are removed. Any other code after the list makes the parse fail.
    QByteArray json = source.mid(at + marker.size()).trimmed();
    if (json.endsWith(';')) {
        json.chop(1);
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Valid JSON that is not a list, such as an object, is rejected here as well.
    if (!document.isArray()) {
        *error =
            QStringLiteral("languages.js does not export a JSON list: ") + parseError.errorString();
        return {};
    }
    return document.array();
}

QStringList scriptFiles() {
    // Only the scripts directly under view/js are listed, sorted by name so data rows come out in
    // a stable order.
    return QDir(kViewDir + QStringLiteral("/js"))
        .entryList({QStringLiteral("*.js")}, QDir::Files, QDir::Name);
}

}  // namespace

// Each slot reads the view's files directly and fails with a list of every problem found, not just
// the first one.
class PageTextsTest : public QObject {
    Q_OBJECT

private slots:
    void englishTableIsComplete();
    void tableHasTheEnglishKeys_data();
    void tableHasTheEnglishKeys();
    void everyLanguageOfTheListHasATable();
    void languageListIsComplete();
    void everyKeyThePageNamesIsInTheTables();
    void scriptWritesNoTextOfItsOwn_data();
    void scriptWritesNoTextOfItsOwn();
    void pageShowsNoUntranslatedText();
};

// The reference table must parse, hold no duplicate keys and no blank message. The size check
// makes sure the parser actually reached the entries.
void PageTextsTest::englishTableIsComplete() {
    const Table english = readTable(kViewDir + QStringLiteral("/i18n/en.js"));
    QVERIFY2(english.error.isEmpty(), qPrintable(english.error));
    QVERIFY(english.messages.size() > 100);
    QVERIFY2(english.duplicates.isEmpty(), qPrintable(english.duplicates.join(", ")));
    QStringList empty;
    for (auto it = english.messages.constBegin(); it != english.messages.constEnd(); ++it) {
        if (it.value().trimmed().isEmpty()) {
            empty.append(it.key());
        }
    }
    QVERIFY2(empty.isEmpty(), qPrintable("empty: " + empty.join(", ")));
}

// One data row per non-English table, named after its file, so each language passes or fails on
// its own.
void PageTextsTest::tableHasTheEnglishKeys_data() {
    QTest::addColumn<QString>("file");
    for (const QString& file : languageFiles()) {
        QTest::newRow(qPrintable(file)) << file;
    }
}

void PageTextsTest::tableHasTheEnglishKeys() {
    QFETCH(QString, file);
    const Table english = readTable(kViewDir + QStringLiteral("/i18n/en.js"));
    QVERIFY2(english.error.isEmpty(), qPrintable(english.error));
    const Table table = readTable(kViewDir + QStringLiteral("/i18n/") + file);
    QVERIFY2(table.error.isEmpty(), qPrintable(file + ": " + table.error));

    // All problems of one table are gathered first and reported in a single failure.
    QStringList problems;
    if (!table.duplicates.isEmpty()) {
        problems.append("given twice: " + table.duplicates.join(", "));
    }
    for (auto it = english.messages.constBegin(); it != english.messages.constEnd(); ++it) {
        if (!table.messages.contains(it.key())) {
            problems.append("missing: " + it.key());
            continue;
        }
        const QString text = table.messages.value(it.key());
        if (text.trimmed().isEmpty()) {
            problems.append("empty: " + it.key());
        }
        // Placeholder sets must be equal. For example, English "{count} files" against a
        // translation that writes {n} gives "placeholders {n} instead of {count}".
        const QSet<QString> wanted = placeholders(it.value());
        const QSet<QString> given = placeholders(text);
        if (wanted != given) {
            problems.append(QStringLiteral("%1: placeholders {%2} instead of {%3}")
                                .arg(it.key(), sortedJoin(given), sortedJoin(wanted)));
        }
    }
    // The reverse pass finds keys that only the translation has.
    for (auto it = table.messages.constBegin(); it != table.messages.constEnd(); ++it) {
        if (!english.messages.contains(it.key())) {
            problems.append("not in en.js: " + it.key());
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(file + ":\n" + problems.join('\n')));
}

// Every language in the list has a table named code.js, and every table belongs to a listed
// language. A language without code is expected as ".js" and shows up as a mismatch.
void PageTextsTest::everyLanguageOfTheListHasATable() {
    QString error;
    const QJsonArray languages = languageList(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList listed;
    for (const QJsonValue& language : languages) {
        // A missing code becomes an empty string, so the entry is expected as ".js" and shows up
        // in the comparison.
        listed.append(language.toObject().value("code").toString() + QStringLiteral(".js"));
    }
    QStringList tables = languageFiles();
    tables.append(QStringLiteral("en.js"));
    listed.sort();
    tables.sort();
    // Both lists are sorted before the comparison, so order in languages.js does not matter.
    QCOMPARE(listed, tables);
}

// A configured spelling leads to one language only, the tray's and the page's alike, and every
// language can be listed and shown in the tray. English is there: both fall back to it.
void PageTextsTest::languageListIsComplete() {
    QString error;
    const QJsonArray languages = languageList(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!languages.isEmpty());
    QStringList problems;
    // The map keeps only the last claim for a spelling, but each earlier clash has already been
    // added to problems.
    QMap<QString, QString> spellings;  // code or alias -> the language it leads to
    auto claim = [&](const QString& spelling, const QString& code, const char* what) {
        if (spellings.contains(spelling)) {
            problems.append(
                QStringLiteral("%1 \"%2\" of %3 is already %4's")
                    .arg(QLatin1String(what), spelling, code, spellings.value(spelling)));
        }
        spellings.insert(spelling, code);
    };
    for (const QJsonValue& value : languages) {
        const QJsonObject language = value.toObject();
        const QString code = language.value("code").toString();
        // An entry without a code or a name is reported and skipped, so it claims no spellings.
        if (code.isEmpty() || language.value("name").toString().trimmed().isEmpty()) {
            problems.append(
                QStringLiteral("a language without code or name: ") +
                QString::fromUtf8(QJsonDocument(language).toJson(QJsonDocument::Compact)));
            continue;
        }
        claim(code, code, "code");
        // A missing aliases entry is reported, and toArray() then yields an empty list, so the
        // loop below just adds nothing.
        if (!language.value("aliases").isArray()) {
            problems.append(code + QStringLiteral(": aliases is no list"));
        }
        for (const QJsonValue& alias : language.value("aliases").toArray()) {
            claim(alias.toString(), code, "alias");
        }
        const QJsonObject tray = language.value("tray").toObject();
        if (tray.value("open").toString().isEmpty() || tray.value("exit").toString().isEmpty()) {
            problems.append(code + QStringLiteral(": no tray words"));
        }
    }
    // Tray codes after all aliases are known: one the page reads as another language would give
    // the tray words of one language and the page of another.
    for (const QJsonValue& value : languages) {
        const QString code = value.toObject().value("code").toString();
        for (const QJsonValue& trayCode :
             value.toObject().value("tray").toObject().value("codes").toArray()) {
            const QString spelling = trayCode.toString();
            // A tray code that the page does not know passes, because the lookup falls back to the
            // language's own code. It fails only when it is empty or when the page reads it as a
            // different language, for example a tray code "x" of language a where "x" is an alias
            // of b.
            if (spelling.isEmpty() || spellings.value(spelling, code) != code) {
                problems.append(QStringLiteral("tray code \"%1\" of %2 is %3 on the page")
                                    .arg(spelling, code, spellings.value(spelling)));
            }
        }
    }
    // English must be listed under the code en itself, not merely reachable through an alias of
    // another language.
    QVERIFY2(spellings.value(QStringLiteral("en")) == QLatin1String("en"), "English is missing");
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
}

// Keys named literally in the scripts and keys in the page's data-i18n attributes must all exist
// in en.js. The other tables are held to en.js's keys by tableHasTheEnglishKeys.
void PageTextsTest::everyKeyThePageNamesIsInTheTables() {
    const Table english = readTable(kViewDir + QStringLiteral("/i18n/en.js"));
    QVERIFY2(english.error.isEmpty(), qPrintable(english.error));
    QStringList unknown;
    for (const QString& file : scriptFiles()) {
        bool ok = false;
        const Tokens tokens = tokenize(readText(kViewDir + QStringLiteral("/js/") + file, &ok));
        QVERIFY(ok);
        QVERIFY2(tokens.error.isEmpty(), qPrintable(file + ": " + tokens.error));
        for (const Token& key : usedKeys(tokens.list)) {
            if (!english.messages.contains(key.text)) {
                unknown.append(QStringLiteral("%1:%2: %3").arg(file).arg(key.line).arg(key.text));
            }
        }
    }
    bool ok = false;
    const QString html = readText(kViewDir + QStringLiteral("/index.html"), &ok);
    QVERIFY(ok);
    QStringList htmlKeys;
    // Only the collected keys are used here, so no ids are exempted and the findings are ignored.
    pageTexts(html, {}, &htmlKeys);
    // The page must name appTitle through a data-i18n attribute, which shows the attribute scan
    // found the page's keys.
    QVERIFY(htmlKeys.contains(QStringLiteral("appTitle")));
    for (const QString& key : htmlKeys) {
        if (!english.messages.contains(key)) {
            unknown.append(QStringLiteral("index.html: ") + key);
        }
    }
    QVERIFY2(unknown.isEmpty(), qPrintable("keys missing from en.js:\n" + unknown.join('\n')));
}

void PageTextsTest::scriptWritesNoTextOfItsOwn_data() {
    QTest::addColumn<QString>("file");
    for (const QString& file : scriptFiles()) {
        QTest::newRow(qPrintable(file)) << file;
    }
}

// Tokenizing must succeed before the text rules apply, because a partial token list could hide
// findings.
void PageTextsTest::scriptWritesNoTextOfItsOwn() {
    QFETCH(QString, file);
    bool ok = false;
    const Tokens tokens = tokenize(readText(kViewDir + QStringLiteral("/js/") + file, &ok));
    QVERIFY(ok);
    QVERIFY2(tokens.error.isEmpty(), qPrintable(file + ": " + tokens.error));
    const QStringList found = scriptTexts(file, tokens.list);
    QVERIFY2(found.isEmpty(), qPrintable("text outside the tables:\n" + found.join('\n')));
}

void PageTextsTest::pageShowsNoUntranslatedText() {
    bool ok = false;
    const QString html = readText(kViewDir + QStringLiteral("/index.html"), &ok);
    QVERIFY(ok);
    QStringList keys;
    // The connection line keeps fixed English texts: tools and tests wait for "Client is up".
    const QStringList found = pageTexts(html, {QStringLiteral("status")}, &keys);
    QVERIFY2(found.isEmpty(), qPrintable("text outside the tables:\n" + found.join('\n')));
}

// This main uses a QCoreApplication without widgets, so the tests run without a display.
QTEST_GUILESS_MAIN(PageTextsTest)
#include "tst_pagetexts.moc"
