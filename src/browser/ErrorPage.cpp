/*
 * Builds the two fixed pages as HTML strings; each outside value goes through toHtmlEscaped, so <,
 * >, & and quotes arrive as entities.
 */
#include "browser/ErrorPage.h"

QString errorPageHtml(const QString& failedUrl, const QString& errorText, int errorCode) {
    return QStringLiteral("<html><body bgcolor=\"white\"><h2>Failed to load URL ") +
           failedUrl.toHtmlEscaped() + QStringLiteral(" with error ") + errorText.toHtmlEscaped() +
           QStringLiteral(" (") + QString::number(errorCode) +
           QStringLiteral(").</h2></body></html>");
}

// An address a"b becomes data-url="a&quot;b", and the button reads it back unescaped from
// dataset.url.
QString crashPageHtml(const QString& pageUrl) {
    // The address travels in an attribute, so no script text is ever built from it.
    return QStringLiteral(
               "<html><body bgcolor=\"white\"><h2>The page stopped working.</h2>"
               "<p>It crashed several times in a row and was not reloaded again.</p>"
               "<button id=\"reload\" data-url=\"") +
           pageUrl.toHtmlEscaped() +
           QStringLiteral(
               "\" onclick=\"location.replace(this.dataset.url)\">Reload</button>"
               "</body></html>");
}
