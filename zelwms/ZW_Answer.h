// zelwms's answers: the exception report, the CGI head and body of every answer (the header that
// lets pages of any origin read it, how long it may be kept), and the die handler that turns a
// broken installation into a report too.
#pragma once

#include "ZW_Request.h"

#include <stdio.h>

#include <string>

// How an answer may be kept: never (it reads the catalogue, or reports an error), or as the
// installation's pictures are, an hour under the installation's validator.
enum ZW_Keeping { ZW_KEEP_NEVER, ZW_KEEP_INSTALLATION };

// The environment variable holding the installation's validator, set by the web server (a
// client cannot set it); empty when the server gives none, and then nothing is kept.
extern const char *const ZW_VALIDATOR_VAR;

// text for XML content and attribute values: the five characters XML gives meaning escaped, and
// every byte outside printable ASCII (delete too) but tab and newline as a question mark, so that
// whatever a request carries the document stays well-formed plain text.
std::string ZW_XmlText(const std::string &text);

// The ServiceExceptionReport (version 1.3.0, namespace http://www.opengis.net/ogc) of err: one
// ServiceException, with code="..." when err has a code.
std::string ZW_ExceptionReport(const ZW_Error &err);

// Writes status (200 leaves the status line out), Access-Control-Allow-Origin: *, the keeping
// headers (Cache-Control, and ETag for ZW_KEEP_INSTALLATION when a validator is set), the content
// type, an empty line and body, in one piece. 0, or -1 when the output cannot be written.
int ZW_WriteAnswer(int status, const char *type, const std::string &body, ZW_Keeping keeping,
                   FILE *out);

// Whether the request carries the installation's validator back (If-None-Match), so that a
// picture kept as the installation's may be answered 304 without being drawn.
bool ZW_NotModified(void);

// Writes the 304 answer, with the validator and lifetime it renews. 0, or -1.
int ZW_WriteNotModified(FILE *out);

// Ends the process with the report for reason (and the low-level error recorded, QV_Err), status
// 500 and text/xml: a die handler (QV_SetDieHandler) for what a request cannot mend, a broken
// installation (no setup, no map data, no catalogue).
[[noreturn]] void ZW_DieHandler(const char *reason);
