// zelglobe's request handling: settings, debug log, base picture, palette, marks, answer. The
// settings and the log are process-global for the one request; nothing is kept between requests.
#include "QVM_Globe.h"

#include "QVM_GlobeMarks.h"

#include "QVM_Base.h"
#include "QVM_Canvas.h"
#include "QVM_Marks.h"
#include "QVM_Path.h"
#include "QVM_Scan.h"

#include "QV.h"
#include "QV_Cgi.h"
#include "QV_Str.h"

#include <stdarg.h>
#include <string.h>
#include <unistd.h>

#include <string>

const char *QVM_MapFile = "";
int QVM_WantGrid = 0;
int QVM_ortho = 0;
int QVM_stereo = 0;
double QVM_radius = 0;
double QVM_centerlat = 0;
double QVM_centerlon = 0;
int QVM_width = 0;
int QVM_height = 0;
char SyslogPath[256] = "";
char SyslogFile[256] = "";
FILE *sys = nullptr;

static const char SYSLOG_NAME[] = "zelglobe.syslog";

// Reads the double setting tag into *out when it is given; -1 with the error when unreadable.
static int doubleSetting(const char *tag, double *out) {
    const char *value = QV_CgiValue(tag);
    if (*value && QVM_ScanDoubles(value, out, 1) != 1)
        return QV_Err(0, "Bad point coordinates: %s", value);
    return 0;
}

static int intSetting(const char *tag, int *out) {
    const char *value = QV_CgiValue(tag);
    if (*value && !QVM_ScanInt(value, out))
        return QV_Err(0, "Bad point coordinates: %s", value);
    return 0;
}

// The first white-space-separated word of sess_dir becomes SyslogPath.
static void readSessDir(void) {
    const char *value = QV_CgiValue("sess_dir");
    const char *start = value + strspn(value, " \t\n\v\f\r");
    size_t len = strcspn(start, " \t\n\v\f\r");
    if (len == 0)
        return;
    // The log path is the word, a slash and the file name; one that does not fit is refused
    // rather than cut, since a cut path names some other file.
    if (len + 1 + strlen(SYSLOG_NAME) > QVM_PATH_MAX)
        QV_Die(0, "log path too long: %.*s", (int)len, start);
    memcpy(SyslogPath, start, len);
    SyslogPath[len] = '\0';
}

int QVM_GetTags(void) {
    if (QV_CgiGetInput() < 0)
        QV_Die(-1, "couldn't get CGI tags");
    QVM_MapFile = QV_CgiValue("map");
    if (!*QVM_MapFile)
        QV_Die(0, "missing `map' directive");

    const char *grid = QV_CgiValue("grid");
    if (QV_Strequal(grid, "full"))
        QVM_WantGrid = 1;
    else if (QV_Strequal(grid, "gc"))
        QVM_WantGrid = 0;

    // The projection is compared after one more round of percent-decoding, on a private copy.
    std::string projection = QV_CgiValue("projection");
    QV_CgiDecode(projection.data());
    if (QV_Strequal(projection.c_str(), "ortho"))
        QVM_ortho = 1;
    else if (QV_Strequal(projection.c_str(), "stereo"))
        QVM_stereo = 1;

    if (doubleSetting("radius", &QVM_radius) < 0 ||
        doubleSetting("centerlat", &QVM_centerlat) < 0 ||
        doubleSetting("centerlon", &QVM_centerlon) < 0 || intSetting("width", &QVM_width) < 0 ||
        intSetting("height", &QVM_height) < 0)
        return -1;

    readSessDir();
    return 0;
}

void QVM_Log(const char *format, ...) {
    if (!sys)
        return;
    va_list ap;
    va_start(ap, format);
    vfprintf(sys, format, ap);
    va_end(ap);
}

void QVM_OpenLog(void) {
    // The folder is opened once and the log made relative to that descriptor, so a folder
    // swapped for a link after the check cannot move the log out of TmpDir.
    int dir = QVM_OpenTmpDir(SyslogPath);
    if (dir < 0)
        return;
    // QVM_GetTags refused every SyslogPath whose log path would not fit.
    if (snprintf(SyslogFile, sizeof SyslogFile, "%s/%s", SyslogPath, SYSLOG_NAME) <
        (int)sizeof SyslogFile)
        sys = QVM_CreateIn(dir, SYSLOG_NAME);
    close(dir);
    if (!sys)
        return;
    QVM_Log("SyslogFile = %s\n", SyslogFile);
    fflush(sys);
    QVM_Log("radius = %lf\n", QVM_radius);
    QVM_Log("stereo = %d\n", QVM_stereo);
    QVM_Log("ortho = %d\n", QVM_ortho);
    QVM_Log("centerlat = %lf\n", QVM_centerlat);
    QVM_Log("centerlon = %lf\n", QVM_centerlon);
}

int QVM_Draw(gdImagePtr im) {
    static const QVM_MarkFuncs marks = {QVM_DrawSPoint, QVM_DrawSRect, QVM_DrawGMark};
    return QVM_DrawWalk(im, &marks, sys);
}

int QVM_Main(void) {
    QV_SetDieHandler(QV_CgiDieHandler);
    if (QV_Init() < 0)
        QV_Die(-1, "couldn't init library");
    if (QVM_GetTags() < 0)
        QV_Die(-1, "couldn't get arguments");
    QVM_OpenLog();

    std::string pics = std::string(QV_OptVar("DocsDir")) + "/pics/";
    std::string gifPath = pics + QVM_MapFile;
    std::string gdPath = gifPath + ".gd";
    if (!QVM_PlainName(QVM_MapFile))
        QV_Die(0, "can't open %s", gifPath.c_str());
    gdImagePtr base = QVM_LoadBase(gdPath.c_str(), gifPath.c_str(), 0, 0);

    gdImagePtr im = QVM_NewCanvas(base, 0, 0);
    int rc = 0;
    if (QVM_Draw(im) < 0)
        rc = QV_Err(0, "couldn't draw map content");
    else if (QVM_WriteAnswer(im, stdout) < 0)
        rc = QV_Err(0, "couldn't write the answer");
    gdImageDestroy(im);
    gdImageDestroy(base);
    if (sys) {
        fclose(sys);
        sys = nullptr;
    }
    return rc;
}
