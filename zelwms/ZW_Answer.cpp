// zelwms's answers: reports and answer heads. No state: the validator is read from the
// environment at each answer.
#include "ZW_Answer.h"

#include "QV.h"

#include <stdlib.h>
#include <string.h>

// Writes a WMS service's CGI answers and its XML exception reports. An answer is put together as
// one string, head and body, then written and flushed, so a failed output shows in the result.
// ZW_DieHandler joins the two halves: it wraps its reason in a report, writes that as a 500 and
// exits. The validator named here ties the caching together: it goes out as an ETag, is looked for
// in a later request, and is sent again with a 304.
const char *const ZW_VALIDATOR_VAR = "ZEL_VALIDATOR";

std::string ZW_ExceptionReport(const ZW_Error &err) {
    std::string code = err.code.empty() ? "" : " code=\"" + ZW_XmlText(err.code) + "\"";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ServiceExceptionReport version=\"1.3.0\" xmlns=\"http://www.opengis.net/ogc\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xsi:schemaLocation=\"http://www.opengis.net/ogc "
           "http://schemas.opengis.net/wms/1.3.0/exceptions_1_3_0.xsd\">\n"
           "  <ServiceException" +
           code + ">" + ZW_XmlText(err.text) + "</ServiceException>\n</ServiceExceptionReport>\n";
}

int ZW_WriteAnswer(int status, const char *type, const std::string &body, ZW_Keeping keeping,
                   FILE *out) {
    std::string head;
    // CGI takes an answer without a Status line as 200.
    if (status != 200)
        head += "Status: " + std::to_string(status) +
                (status == 500 ? " Internal Server Error\n" : "\n");
    head += "Access-Control-Allow-Origin: *\n";
    const char *validator = QV_Getenv(ZW_VALIDATOR_VAR);
    if (keeping == ZW_KEEP_INSTALLATION && *validator)
        head += std::string("Cache-Control: public, max-age=3600\nETag: \"") + validator + "\"\n";
    else
        head += "Cache-Control: no-store\n";
    // The empty line ends the head, so a header added later must go before this one.
    head += std::string("Content-Type: ") + type + "\n\n";
    head += body;
    // The flush is part of the test: fwrite may only fill the buffer, and a closed pipe then shows
    // at the flush.
    if (fwrite(head.data(), 1, head.size(), out) != head.size() || fflush(out) != 0)
        return -1;
    return 0;
}

bool ZW_NotModified(void) {
    const char *validator = QV_Getenv(ZW_VALIDATOR_VAR);
    const char *method = QV_Getenv("REQUEST_METHOD");
    if (!*validator || (strcmp(method, "GET") != 0 && strcmp(method, "HEAD") != 0))
        return false;
    // The quotes are searched for too, so validator ab does not match the tag "abc", yet one tag
    // in a list, or one with W/ before it, still matches.
    std::string quoted = std::string("\"") + validator + "\"";
    return strstr(QV_Getenv("HTTP_IF_NONE_MATCH"), quoted.c_str()) != nullptr;
}

int ZW_WriteNotModified(FILE *out) {
    std::string head = std::string("Status: 304 Not Modified\nAccess-Control-Allow-Origin: *\n"
                                   "Cache-Control: public, max-age=3600\nETag: \"") +
                       QV_Getenv(ZW_VALIDATOR_VAR) + "\"\n\n";
    if (fwrite(head.data(), 1, head.size(), out) != head.size() || fflush(out) != 0)
        return -1;
    return 0;
}

void ZW_DieHandler(const char *reason) {
    std::string text = reason;
    if (QV_Errno || *QV_Errstr)
        text += std::string(" (") + QV_Errstr + ")";
    ZW_Error err{"", text};
    ZW_WriteAnswer(500, "text/xml", ZW_ExceptionReport(err), ZW_KEEP_NEVER, stdout);
    exit(-1);
}

std::string ZW_XmlText(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // Works byte by byte, so a two-byte UTF-8 letter becomes two question marks.
            out += (c < 0x20 && c != '\t' && c != '\n') || c >= 0x7f ? '?' : (char)c;
        }
    }
    return out;
}
