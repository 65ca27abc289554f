/* The device API of the Sorvel scanner SDK: what a host program includes to find, start and
 * drive cheque and document scanners through libSorvelAPI.so.
 *
 * The records, codes and limits below compile as C (C11) and C++. The functions need C++17 or
 * later: they have C++ linkage (the library exports them under their C++ names, overloads
 * included) and are declared only when the header is compiled as C++, with the platform
 * layer's window types and message targets (platform/host_types.h, platform/font.h,
 * platform/window_messages.h) and nothing else of it. A host includes <sorvel/SorvelAPI.h>
 * with the include folder of `pkg-config --cflags sorvel` or of the CMake package
 * Sorvel::SorvelAPI.
 *
 * Device functions return 1 for success and 0 for failure. A failure that arises in the API
 * itself (the API is locked, the DeviceID is unknown, the device's engine lacks the function)
 * leaves its code in the API's error cell (ApiErrorLocked and so on), which GetApiError or
 * SrApiGetError report; any other failure is the engine's, read with GetApiError,
 * GetDeviceError, GetUsbError, GetSorterError and their text functions. The SrApi functions
 * return an API error code themselves.
 *
 * Events reach the host as window messages: StartUp takes a window handle and a message
 * number, and every event of the device arrives as that message, its first parameter a
 * DeviceEventCode and its second the event's data. A window handle is a message target of
 * the platform layer (CreateMessageTarget, below).
 */
#ifndef SORVEL_API_H
#define SORVEL_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define SORVEL_API_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define SORVEL_API_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

/* ---- Codes ------------------------------------------------------------------------------ */

/* The API's own error codes (the API error cell, and the results of the SrApi functions). */
enum SorvelApiError {
    ApiErrorNone = 0,
    ApiErrorEngineLoadFailed = 1,
    ApiErrorNotSupported = 2, /* the device's engine does not provide the function */
    ApiErrorInvalidParameter = 3,
    ApiErrorInternal = 4,
    ApiErrorInvalidDeviceId = 5,
    ApiErrorLocked = 6,      /* a lock request holds the API */
    ApiErrorMoreDevices = 7, /* SrApiGetDeviceList: the host's list is too short (*count: the room needed) */
    ApiErrorNullResult = 12  /* a null result pointer given to an error or release function */
};

/* The engines' own error codes (GetApiError, GetEngineApiError, GetUsbError, GetDeviceError)
 * with their texts: EngineErrorInvalidState, UsbErrorReadBulkPipe, DeviceErrorFullPocket and
 * so on. The exception event (DeviceEventException) carries a SorvelDeviceError code. */
#include "SorvelErrors.h"
#define SORVEL_ERROR_ENUMERATOR(name, code, text) name = code,
enum SorvelEngineApiError { SORVEL_ENGINE_API_ERRORS(SORVEL_ERROR_ENUMERATOR) };
enum SorvelUsbError { SORVEL_USB_ERRORS(SORVEL_ERROR_ENUMERATOR) };
enum SorvelDeviceError { SORVEL_DEVICE_ERRORS(SORVEL_ERROR_ENUMERATOR) };
#undef SORVEL_ERROR_ENUMERATOR
/* The document and the SorvelDeviceError code of an exception event's second parameter. */
#define SORVEL_EXCEPTION_DOCUMENT(value) ((uint32_t)(value) >> 16)
#define SORVEL_EXCEPTION_CODE(value) ((uint32_t)(value)&0xFFFFu)

/* Engine types: which engine library serves a device. */
enum SorvelEngineType {
    EngineTypeLorix = 0,     /* libLxEngine.so */
    EngineTypePemba = 1,     /* libPbEngine.so (not part of this SDK) */
    EngineTypeHalvo = 2,     /* libHvEngine.so */
    EngineTypeTavik = 3,     /* libTkEngine.so */
    EngineTypeLorixPage = 4, /* libLxA4Engine.so */
    EngineTypeHalvoJr = 5,   /* libHvJrEngine.so (not part of this SDK) */
    EngineTypeQuirn = 6      /* libQnEngine.so */
};
/* SrApiSetDeviceEngine(SORVEL_NO_ENGINE_TYPE) undoes an engine type's selection. */
#define SORVEL_NO_ENGINE_TYPE 0xFFFFFFFFu
#define SORVEL_ENGINE_TYPES 7

/* The host event codes: the first parameter of every event message. */
enum DeviceEventCode {
    DeviceEventConnected = 0,            /* second parameter DeviceEventConnectedValue */
    DeviceEventDisconnected = 1,         /* second parameter DeviceEventDisconnectedValue */
    DeviceEventNewDocument = 2,          /* document id */
    DeviceEventMicrAvailable = 3,        /* document id: GetMicrCodeline now */
    DeviceEventSetItemOutput = 4,        /* document id: SetPocket now */
    DeviceEventDocInPocket = 5,          /* document id */
    DeviceEventException = 6,            /* (document id << 16) | exception code */
    DeviceEventImages = 7,               /* _ImagesStruct*, 5 entries: release with FreeImagesBuffer */
    DeviceEventSnippets = 8,             /* _ImagesStruct*, 10 entries: release with FreeSnippetBuffer */
    DeviceEventDocCompleted = 9,         /* document id */
    DeviceEventStandBy = 10,             /* 1 entering, 0 leaving */
    DeviceEventMagCardData = 11,         /* the card's result code */
    DeviceEventDownstreamOptions = 12,   /* document id */
    DeviceEventImageForDecision = 13,    /* _ImagesStruct*, as DeviceEventImages */
    DeviceEventMicroPerforation = 14,    /* document id */
    DeviceEventPrintQuality = 15,        /* (alarm << 16) | (nozzles << 8) | darkness */
    DeviceEventCartridgeMaintenance = 16 /* the requested service type */
};
#define DeviceEventConnectedValue 11
#define DeviceEventDisconnectedValue 22

/* The device states that GetDeviceState reports. */
enum DeviceState {
    DeviceStateShutDown = 0,
    DeviceStateStartingUp = 1,
    DeviceStateShuttingDown = 2,
    DeviceStateChangeParameters = 3,
    DeviceStateChangingParameters = 4,
    DeviceStateOnLine = 5,
    DeviceStateOffLine = 6,
    DeviceStateStandBy = 7,
    DeviceStateFeeding = 8,
    DeviceStateExceptionInProgress = 9,
    DeviceStateLocked = 10
};

/* Limits. */
#define SORVEL_MAX_LISTED_DEVICES 16 /* entries of the API's device list */
#define SORVEL_SERIAL_FIELD 12       /* bytes of a serial number field (10 characters used) */
#define SORVEL_MIN_ERROR_TEXT 256    /* the least buffer the error-text functions accept */

/* ---- Records ---------------------------------------------------------------------------- */

/* One of the four images of a document (front 1 and 2, rear 1 and 2). */
typedef struct ImageSpec {
    uint32_t Format; /* bits 0..15 the format code (0 = not wanted); bits 16 and 18 flags */
    uint32_t Paging;
    uint32_t Resolution; /* dpi */
    uint32_t Clr;        /* grey levels: 256, 64 or 16 */
    uint32_t Comp;       /* threshold or quality, by format */
} ImageSpec;

/* One zone cut out of an image. */
typedef struct SnippetSpec {
    uint32_t Enable;
    uint32_t Front; /* non-zero: from the front image */
    uint32_t XPos;
    uint32_t YPos;
    uint32_t Width;
    uint32_t Height;
    uint32_t Orientation;
    uint32_t Color;
    uint32_t Compression; /* 0x5553QQ01: JPEG of quality QQ (1..99); anything else: BMP */
    uint32_t mm;          /* bits 0..15 non-zero: millimetres, else thousandths of an inch */
} SnippetSpec;

/* How a device processes its documents: 130 32-bit words (SetDeviceParameters passes it by
 * value, GetDeviceParameters fills the host's record). */
typedef struct _DeviceParameters {
    uint32_t MicrEnable;
    uint32_t MicrFont; /* 0..8; 3 OCR E-13B, 4 OCR CMC-7, 5 OCR automatic */
    uint32_t MicrSaveSamples;
    uint32_t MicrSpaces;
    uint32_t MicrRejectSymbol; /* a character */
    uint32_t Reserved1;
    uint32_t Reserved2;
    ImageSpec ImgF1;
    ImageSpec ImgF2;
    ImageSpec ImgR1;
    ImageSpec ImgR2;
    SnippetSpec Snippets[10];
    uint32_t PrtEnable; /* the printer word: 0 printer off */
    uint32_t OneDoc;
    uint32_t FeedingMode; /* 1 by default */
} _DeviceParameters;

/* One numbered setting of the scanner's firmware (GetSorterParameter). A record whose four
 * 16-bit words are all 0 ends the list. */
typedef struct _AParameter {
    char description[35];
    char unit[5];
    uint16_t actual;
    uint16_t defaultValue;
    uint16_t minimum;
    uint16_t maximum;
} _AParameter;

/* {buffer, byte size} of one image or snippet; a null buffer: not produced. */
typedef struct ImageEntry {
    uint8_t* buffer;
    uint32_t size;
} ImageEntry;

/* The images (5 entries: front 1, front 2, rear 1, rear 2, the TIFF of all pages) or the
 * snippets (10 entries) of one document. The engine allocates the record, its table and every
 * buffer; the host gives them back with FreeImagesBuffer or FreeSnippetBuffer. */
typedef struct _ImagesStruct {
    uint32_t documentId;
    ImageEntry* table;
    uint32_t side; /* snippets: non-zero front; images: 0 */
} _ImagesStruct;
#define SORVEL_IMAGE_ENTRIES 5
#define SORVEL_SNIPPET_ENTRIES 10

/* One entry of the API's device list (SrApiGetDeviceList). */
typedef struct _DeviceListStruct {
    int32_t engineType;                     /* 0..6 (SorvelEngineType); -1 unused */
    char serialNumber[SORVEL_SERIAL_FIELD]; /* terminated; at most 10 characters */
    uint32_t deviceId;                      /* the DeviceID of StartUp; 0 not started */
    uint32_t engineDeviceHandle;            /* the engine's own identifier of the device */
    uint32_t present;                       /* 1 attached; 0 gone but still started */
} _DeviceListStruct;

/* The image-acquisition record of the service functions f75 and f81 (engines of type 1 only);
 * its content is the engine's. */
typedef struct _imgacqparams {
    uint8_t bytes[1784];
} _imgacqparams;

SORVEL_API_STATIC_ASSERT(sizeof(ImageSpec) == 20, "ImageSpec is 20 bytes");
SORVEL_API_STATIC_ASSERT(sizeof(SnippetSpec) == 40, "SnippetSpec is 40 bytes");
SORVEL_API_STATIC_ASSERT(sizeof(_DeviceParameters) == 520, "_DeviceParameters is 520 bytes");
SORVEL_API_STATIC_ASSERT(offsetof(_DeviceParameters, ImgF1) == 28, "images follow seven words");
SORVEL_API_STATIC_ASSERT(offsetof(_DeviceParameters, Snippets) == 108, "snippets follow the images");
SORVEL_API_STATIC_ASSERT(offsetof(_DeviceParameters, PrtEnable) == 508, "printer word after the snippets");
SORVEL_API_STATIC_ASSERT(sizeof(_AParameter) == 48, "_AParameter is 48 bytes");
SORVEL_API_STATIC_ASSERT(offsetof(_AParameter, actual) == 40, "its value sits in the last eight bytes");
SORVEL_API_STATIC_ASSERT(sizeof(_DeviceListStruct) == 28, "_DeviceListStruct is 28 bytes");
SORVEL_API_STATIC_ASSERT(offsetof(_DeviceListStruct, serialNumber) == 4, "serial after the type");
SORVEL_API_STATIC_ASSERT(offsetof(_DeviceListStruct, deviceId) == 16, "DeviceID at 16");
SORVEL_API_STATIC_ASSERT(offsetof(_DeviceListStruct, engineDeviceHandle) == 20, "handle at 20");
SORVEL_API_STATIC_ASSERT(offsetof(_DeviceListStruct, present) == 24, "present flag at 24");
/* With 64-bit pointers the images record is 24 bytes (12 where pointers are 32 bits wide) and
 * a table entry 16. */
SORVEL_API_STATIC_ASSERT(offsetof(_ImagesStruct, table) == sizeof(void*), "table pointer after the id");
SORVEL_API_STATIC_ASSERT(sizeof(ImageEntry) == 2 * sizeof(void*), "buffer pointer and size");
SORVEL_API_STATIC_ASSERT(sizeof(_imgacqparams) == 1784, "_imgacqparams is 1784 bytes");

/* ---- Functions (C++) -------------------------------------------------------------------- */

#ifdef __cplusplus

#if __cplusplus < 201703L
#error "SorvelAPI.h: the device functions need C++17 or later (-std=c++17)"
#endif

/* The platform layer's window handles and message targets: a host registers a target with
 * CreateMessageTarget (its procedure is called for every event, on a thread of the platform
 * when ownThread is TRUE) and hands it to StartUp. */
#include "platform/font.h"
#include "platform/window_messages.h"

#define SORVEL_API __attribute__((visibility("default")))

/* The host's log callback: receives every log line of the API and its engines. */
using SorvelLogCallback = void (*)(char* line);

/* Loading and version. The API loads itself at the first StartUp, SrApiLoad,
 * SrApiGetDeviceList, SrApiSelectDevice, SrApiSetDeviceEngine or SrApiWaitForInit. */
SORVEL_API int SrApiLoad();                                     /* 1 loaded, 0 no engine could be loaded */
SORVEL_API int SrApiUnload();                                   /* 1 when everything unloaded cleanly */
SORVEL_API uint32_t SrApiWaitForInit();                         /* 0 loaded, 4 loading failed */
SORVEL_API uint32_t SrApiGetVersion(char* text, uint32_t size); /* 0, 3 or 4 */
SORVEL_API int SrApiSetLogCallback(SorvelLogCallback callback); /* null removes it; 1 */

/* The device list and the choice of the device to start. SrApiGetDeviceList copies the
 * first `max` entries and sets *count to the entries copied, 0; when the API lists more it
 * copies `max` of them, sets *count to how many it lists and returns ApiErrorMoreDevices.
 * SrApiSelectDevice chooses a listed device that is not started (an empty serial number
 * clears the choice), SrApiSetDeviceEngine an engine type (SORVEL_NO_ENGINE_TYPE clears it);
 * StartUp refuses the two chosen together. */
SORVEL_API uint32_t SrApiGetDeviceList(_DeviceListStruct* list, uint32_t max, uint32_t* count);
SORVEL_API uint32_t SrApiSelectDevice(char* serialNumber, uint32_t engineType);
SORVEL_API uint32_t SrApiSetDeviceEngine(uint32_t engineType);

/* Starts the selected device (or the first listed one) for events to `window` as `message`;
 * its DeviceID, 0 when not started: the API error cell then says why (ApiErrorLocked,
 * ApiErrorInvalidParameter when nothing can be started as chosen, ApiErrorInternal when the
 * API cannot load), or, at 0, the engine's error does (GetEngineApiError). */
SORVEL_API uint32_t StartUp(HWND window, UINT message);
SORVEL_API int ShutDown(uint32_t DeviceID);

/* The API error cell: SrApiGetError returns and clears it; SrApiGetErrorString writes the text
 * of a code into a buffer of at least SORVEL_MIN_ERROR_TEXT bytes (0, or 3). */
SORVEL_API uint32_t SrApiGetError();
SORVEL_API uint32_t SrApiGetErrorString(uint32_t code, char* text, int size);

/* ---- Errors, release texts and records ----------------------------------------------------
 * GetApiError gives the API's pending error (and clears it) before it asks an engine for its
 * own (SorvelEngineApiError): the engine of the selected device, else of the selected engine
 * type, else type 0. GetApiErrorString gives the text of the API error GetApiError reported
 * last, else the engine's text. The GetEngineApi functions do the same with the engine of the
 * given type. Every device call starts with neither an API error pending nor one reported, so
 * after a device call that failed in its engine the text is that engine's. Text buffers hold at
 * least SORVEL_MIN_ERROR_TEXT bytes; an invalid argument gives the result 3. */
SORVEL_API int GetApiError(uint32_t* code);
SORVEL_API int GetApiErrorString(char* text, int size);
SORVEL_API int GetApiRelease(char* text, unsigned char size);
SORVEL_API int GetEngineApiError(int engineType, uint32_t* code);
SORVEL_API int GetEngineApiErrorString(int engineType, char* text, int size);
SORVEL_API int GetEngineApiRelease(int engineType, char* text, unsigned char size);
/* "Sorvel USB Driver Ver. a.b.c.d" of the USB kit beside the library; 0 without one. */
SORVEL_API int GetDriverRelease(char* text, unsigned char size);

/* Give back the records of the images, image-for-decision and snippets events: every
 * buffer, the table and the record. 1 when every release succeeded, 3 for a null record. */
SORVEL_API int FreeImagesBuffer(_ImagesStruct* record);
SORVEL_API int FreeSnippetBuffer(_ImagesStruct* record);

/* ---- PDF ----------------------------------------------------------------------------------
 * A front and a rear image (kind 0 a BMP file, 1 a JPEG file, 2 a PNG file, in memory; a null
 * image or another kind is left out) and a text line of `textLength` characters (null: none)
 * on one PDF page. 1 with the PDF in *pdf and its size in *pdfSize; the buffer is the
 * library's and stays valid until the next PdfFunGetPdf. The settings (lengths in whole
 * millimetres, page size codes 0 Letter, 1 Legal, 2 A3, 3 A4 (default), 4 A5, 5 B4, 6 B5,
 * 7 Executive, 8 US 4x6, 9 US 4x8, 10 US 5x7, 11 Comm10; orientation 0 portrait, 1 landscape)
 * hold for every later PDF; a value out of range is ignored. */
SORVEL_API int PdfFunGetPdf(unsigned char* front, int frontSize, int frontKind, unsigned char* rear, int rearSize,
                            int rearKind, char* text, int textLength, unsigned char** pdf, int* pdfSize);
SORVEL_API void PdfFunSetPageOrientation(int orientation);
SORVEL_API void PdfFunSetPageSize(int size);
SORVEL_API void PdfFunSetTopMargin(int millimetres);
SORVEL_API void PdfFunSetBottomMargin(int millimetres);
SORVEL_API void PdfFunSetLeftMargin(int millimetres);
SORVEL_API void PdfFunSetRightMargin(int millimetres);
SORVEL_API void PdfFunSetInterspace(int millimetres);
SORVEL_API void PdfFunSetFontDim(double millimetres);
SORVEL_API void PdfFunSetCreatorString(char* text, int length);
SORVEL_API void PdfFunSetProducerString(char* text, int length);

/* ---- Device functions ---------------------------------------------------------------------
 * Each takes the DeviceID that StartUp gave first and reaches the engine of that device. While
 * the API is locked they fail with ApiErrorLocked (ShutDown excepted), for a DeviceID not in
 * the device list with ApiErrorInvalidDeviceId, and where the device's engine does not offer
 * the function with ApiErrorNotSupported. */

/* Parameters and going on line. */
SORVEL_API int ChangeParameters(uint32_t DeviceID);
SORVEL_API int SetDeviceParameters(uint32_t DeviceID, _DeviceParameters parameters);
SORVEL_API int GetDeviceParameters(uint32_t DeviceID, _DeviceParameters* parameters);
SORVEL_API int SetDocProcessingParam(uint32_t DeviceID, uint32_t documentType, uint32_t parameter, void* value,
                                     uint32_t size);
SORVEL_API int SetExtendedParameter(uint32_t DeviceID, uint32_t parameter, void* value, uint32_t size);
SORVEL_API int GetExtendedParameter(uint32_t DeviceID, uint32_t parameter, uint32_t* type, void* value, uint32_t* size);
SORVEL_API int SetIQAParameter(uint32_t DeviceID, uint32_t image, uint32_t test, uint32_t kind, int value);
SORVEL_API int SetSorterParameter(uint32_t DeviceID, unsigned short parameter, unsigned short value);
SORVEL_API int GetSorterParameter(uint32_t DeviceID, unsigned short parameter, _AParameter* record);
/* contrast and brightness -100..100; front non-zero: the front image, else the rear. */
SORVEL_API int SetImageAdjustment(uint32_t DeviceID, int contrast, int brightness, int front);
SORVEL_API int SetGlyptorFontOverride(uint32_t DeviceID, int fontOverride);
SORVEL_API int OnLine(uint32_t DeviceID);

/* Feeding, pockets and the track. */
SORVEL_API int StartFeeding(uint32_t DeviceID);
SORVEL_API int StopFeeding(uint32_t DeviceID);
SORVEL_API int SetPocket(uint32_t DeviceID, uint32_t documentId, unsigned char pocket);
SORVEL_API int SetMaxPocket(uint32_t DeviceID, unsigned char pocket);
SORVEL_API int GetAvailablePockets(uint32_t DeviceID, unsigned char* pockets);
SORVEL_API int SetMaxDPM(uint32_t DeviceID, int documentsPerMinute);
SORVEL_API int GetMaxDPM(uint32_t DeviceID, int* documentsPerMinute);
SORVEL_API int SetFeederLimit(uint32_t DeviceID, unsigned char documents);
SORVEL_API int SetFeedingMode(uint32_t DeviceID, unsigned char mode);
SORVEL_API int SetHandDropDly(uint32_t DeviceID, uint32_t delayMs);
SORVEL_API int FreeTrack(uint32_t DeviceID, unsigned char pocket);
SORVEL_API int IsTrackFree(uint32_t DeviceID, int* free);
SORVEL_API int IsFeederEmpty(uint32_t DeviceID, int* empty);
SORVEL_API int IsFeederEmpty(uint32_t DeviceID, uint32_t feeder, int* empty);
SORVEL_API int GetFullPocketStatus(uint32_t DeviceID, uint32_t* status);
SORVEL_API int GetFullPocketStatus(uint32_t DeviceID, uint32_t* status, int pocket);
SORVEL_API int GetDocsInTrack(uint32_t DeviceID, uint32_t* first, uint32_t* second, uint32_t* third);
SORVEL_API int GetDocInfo(uint32_t DeviceID, uint32_t documentId, unsigned char* info);
SORVEL_API int DisableDownStreamImage(uint32_t DeviceID, uint32_t documentId);
SORVEL_API int GetDoubleFeedingResult(uint32_t DeviceID, uint32_t documentId, int* result);

/* Documents and code lines. */
SORVEL_API int GetDocumentLength(uint32_t DeviceID, uint32_t documentId, uint32_t* length);
SORVEL_API int GetDocumentType(uint32_t DeviceID, uint32_t documentId, uint32_t* type);
SORVEL_API int GetMicrCodeline(uint32_t DeviceID, char* codeline, uint32_t size);
SORVEL_API int GetMicrCodelineEx(uint32_t DeviceID, char* codeline, uint32_t size, int* first, int* second, int* third);
SORVEL_API int GetOCRCodeline(uint32_t DeviceID, unsigned char* image, char* codeline, uint32_t size, int font,
                              int threshold);
SORVEL_API int GetMicrPerfStrings(uint32_t DeviceID, uint32_t documentId, char* front, uint32_t frontSize, char* rear,
                                  uint32_t rearSize, char* ocrb, uint32_t ocrbSize);
SORVEL_API int ProcessPage(uint32_t DeviceID, unsigned char* image, char* result);
/* `image` the image of the document, `test` the image-quality test (SetIQAParameter alike). */
SORVEL_API int GetIQAResults(uint32_t DeviceID, uint32_t documentId, uint32_t image, uint32_t test, int* results);
SORVEL_API int GetIQAValues(uint32_t DeviceID, uint32_t documentId, uint32_t image, uint32_t test, int* values);
SORVEL_API int GetIQALastError(uint32_t DeviceID, int* error);
SORVEL_API int GetIQALastErrorString(uint32_t DeviceID, char* text, uint32_t size);
SORVEL_API int GetMagCardResult(uint32_t DeviceID, char* data, uint32_t size);
SORVEL_API int GetMagCardResultString(uint32_t DeviceID, char* text, uint32_t size);

/* Device state, features, versions and errors. */
SORVEL_API int GetDeviceState(uint32_t DeviceID, uint32_t* state);
SORVEL_API int GetDeviceStateString(uint32_t DeviceID, char* text, int size);
/* Takes 100 ms more than the others: it waits before it asks the engine. */
SORVEL_API int GetDeviceStatus(uint32_t DeviceID, unsigned char* status);
SORVEL_API int GetDeviceFeature(uint32_t DeviceID, uint32_t feature, void* value, uint32_t size);
SORVEL_API int GetFwVersion(uint32_t DeviceID, char* text, unsigned char size);
SORVEL_API int GetNumericFwVersion(uint32_t DeviceID, uint32_t* version);
SORVEL_API int GetSerialNumber(uint32_t DeviceID, char* text, unsigned char size);
SORVEL_API int ReadAssetTag(uint32_t DeviceID, char** tag, uint32_t size);
SORVEL_API int GetDeviceError(uint32_t DeviceID, uint32_t* error);
SORVEL_API int GetDeviceErrorString(uint32_t DeviceID, char* text, int size);
SORVEL_API int GetSorterError(uint32_t DeviceID, uint32_t* error);
SORVEL_API int GetSorterErrorString(uint32_t DeviceID, char* text, int size);
SORVEL_API int GetUsbError(uint32_t DeviceID, uint32_t* error);
SORVEL_API int GetUsbErrorString(uint32_t DeviceID, char* text, int size);
SORVEL_API int GetHistoricalCounter(uint32_t DeviceID, uint32_t counter, uint32_t* value);
SORVEL_API int ResetHistoricalCounter(uint32_t DeviceID, uint32_t counter);

/* Printing and endorsement. */
/* The print data of the next document: `flags` 0; the text (null: none) at textPosition
 * millimetres (0..230); the bitmap (null: none), a BMP file's name for bitmapSource 0 or a
 * packed DIB in memory for 1, at bitmapPosition (bits 0..15 millimetres 0..230, bits 16..31 the
 * row offset 0..74). */
SORVEL_API int SendPrinterData(uint32_t DeviceID, uint32_t flags, LOGFONTA font, char* text, uint32_t textPosition,
                               char* bitmap, uint32_t bitmapPosition, uint32_t bitmapSource);
SORVEL_API int SetQVTLines(uint32_t DeviceID, unsigned char lines);
/* Franks the document of the event in progress (called during its event). */
SORVEL_API int EnableFranking(uint32_t DeviceID, uint32_t alignment, uint32_t position);
SORVEL_API int SetFrankingMode(uint32_t DeviceID, int mode, int value);
/* `index` the endorsement item, with its text, its bitmap and the bitmap's size. */
SORVEL_API int SetVirtualEndorsement(uint32_t DeviceID, uint32_t index, char* text, char* bitmap, uint32_t size);
SORVEL_API int SetVirtualEndorsementAreaProperty(uint32_t DeviceID, uint32_t area, uint32_t property, void* value);
SORVEL_API int GetVirtualEndorsementAreaProperty(uint32_t DeviceID, uint32_t area, uint32_t property, void* value);
SORVEL_API int GetPrinterCartridgeInfo(uint32_t DeviceID, int* valid, uint32_t* cartridge);
SORVEL_API int ReadPrinterDropsCounter(uint32_t DeviceID, uint32_t* drops);
SORVEL_API int ResetPrinterDropsCounter(uint32_t DeviceID);
SORVEL_API int ServicePrinterHead(uint32_t DeviceID, uint32_t service);
/* The Quirn engine's printer parameters: `type` of print area `area` (0..3), its value and the
 * value's size. GetPrinterParam hands the engine `type`, the buffer and its size (the engine's
 * entry has no place for the area) and reads nothing on the Quirn engine: it returns 0. */
SORVEL_API int GetPrinterParam(uint32_t DeviceID, uint32_t area, uint32_t type, void* value, uint32_t size);
SORVEL_API int SetPrinterParam(uint32_t DeviceID, uint32_t area, uint32_t type, void* value, uint32_t size);

/* The serial port of Lorix scanners. */
SORVEL_API int Rs232SetBaud(uint32_t DeviceID, uint32_t baud);
SORVEL_API int Rs232Write(uint32_t DeviceID, unsigned char* data, unsigned char length);
SORVEL_API int Rs232GetLen(uint32_t DeviceID, unsigned char* length);
SORVEL_API int Rs232Read(uint32_t DeviceID, unsigned char* data, unsigned char length);

/* ---- Numbered service functions -----------------------------------------------------------
 * For service, test and manufacturing programs: motor, LED and sensor commands, compensation
 * tables, flash, firmware and FPGA writing, magnetic waveforms, double-feed data, device data.
 * Each reaches the engine entry of its own name; what it does and what its arguments mean is
 * the engine's. Where the device's engine lacks the entry they return 0 and leave the API error
 * cell at 0 (f127, f128, f130, f131 and f132 answer ApiErrorNotSupported). f100 takes no
 * DeviceID: it makes the engine of the selected engine type (type 0 when none) read its
 * settings again, and does nothing while a device is selected. */
SORVEL_API int f1(uint32_t DeviceID);
SORVEL_API int f2(uint32_t DeviceID, unsigned char*, uint32_t);
SORVEL_API int f3(uint32_t DeviceID, unsigned char*, uint32_t);
SORVEL_API int f4(uint32_t DeviceID, int*, uint32_t);
SORVEL_API int f5(uint32_t DeviceID, int);
SORVEL_API int f6(uint32_t DeviceID, uint32_t, unsigned char*, uint32_t);
SORVEL_API int f7(uint32_t DeviceID, uint32_t, unsigned char*, uint32_t);
SORVEL_API int f8(uint32_t DeviceID, uint32_t, int, int, uint32_t);
SORVEL_API int f9(uint32_t DeviceID, uint32_t);
SORVEL_API int f10(uint32_t DeviceID, uint32_t);
SORVEL_API int f11(uint32_t DeviceID);
SORVEL_API int f12(uint32_t DeviceID, uint32_t, uint32_t);
SORVEL_API int f13(uint32_t DeviceID, uint32_t, uint32_t*);
SORVEL_API int f14(uint32_t DeviceID, uint32_t, uint32_t*);
SORVEL_API int f15(uint32_t DeviceID, uint32_t*);
SORVEL_API int f16(uint32_t DeviceID, uint32_t*);
SORVEL_API int f17(uint32_t DeviceID, uint32_t*);
SORVEL_API int f18(uint32_t DeviceID, unsigned char, int32_t*, int32_t*, int32_t*);
SORVEL_API int f19(uint32_t DeviceID);
SORVEL_API int f22(uint32_t DeviceID, int, uint32_t, unsigned char*, uint32_t);
SORVEL_API int f23(uint32_t DeviceID, uint32_t, unsigned char*, uint32_t);
SORVEL_API int f24(uint32_t DeviceID, uint32_t*);
SORVEL_API int f25(uint32_t DeviceID, uint32_t*);
SORVEL_API int f26(uint32_t DeviceID, uint32_t*);
SORVEL_API int f27(uint32_t DeviceID, uint32_t*);
SORVEL_API int f28(uint32_t DeviceID, uint32_t*);
SORVEL_API int f29(uint32_t DeviceID, uint32_t*, uint32_t*, uint32_t*);
SORVEL_API int f30(uint32_t DeviceID, uint32_t, unsigned char*);
/* f31: the side's image (1 front, 2 rear) goes into the record whose address the pointer holds:
 * the DIB header, its palette and the rows. The record must hold 8388608 bytes on a Halvo
 * scanner and 6401064 on a Quirn scanner; the engine writes no more. */
SORVEL_API int f31(uint32_t DeviceID, uint32_t, unsigned char**);
SORVEL_API int f37(uint32_t DeviceID, double*, uint32_t, uint32_t*);
SORVEL_API int f38(uint32_t DeviceID, int);
SORVEL_API int f39(uint32_t DeviceID, int*);
SORVEL_API int f39(uint32_t DeviceID, unsigned char*, unsigned char);
SORVEL_API int f40(uint32_t DeviceID, int, int);
SORVEL_API int f41(uint32_t DeviceID, char*, int*, char*, int*, int*);
SORVEL_API int f42(uint32_t DeviceID, int);
SORVEL_API int f43(uint32_t DeviceID, int*);
SORVEL_API int f44(uint32_t DeviceID, uint32_t);
SORVEL_API int f45(uint32_t DeviceID, int, unsigned char*, uint32_t);
SORVEL_API int f49(uint32_t DeviceID, char*);
SORVEL_API int f50(uint32_t DeviceID);
/* f51 (values): room for 12288 values, one a magnetic sample. f51 (bytes): the length gives the
 * buffer's capacity in bytes and receives the bytes written: at least 8192 and at most 24576; a
 * capacity below what the capture gives is refused (EngineErrorInvalidParameters) before anything
 * is read. */
SORVEL_API int f51(uint32_t DeviceID, unsigned char, int32_t*, int);
SORVEL_API int f51(uint32_t DeviceID, uint32_t, unsigned char*, uint32_t*);
SORVEL_API int f52(uint32_t DeviceID, unsigned char*, uint32_t*);
SORVEL_API int f53(uint32_t DeviceID, unsigned char*, uint32_t);
SORVEL_API int f55(uint32_t DeviceID, unsigned char, int);
SORVEL_API int f56(uint32_t DeviceID, unsigned char, int);
SORVEL_API int f57(uint32_t DeviceID, int);
SORVEL_API int f58(uint32_t DeviceID, unsigned char, int, unsigned short);
SORVEL_API int f59(uint32_t DeviceID, unsigned char*);
SORVEL_API int f60(uint32_t DeviceID, unsigned char, uint32_t*);
SORVEL_API int f61(uint32_t DeviceID, uint32_t*);
SORVEL_API int f62(uint32_t DeviceID, uint32_t, unsigned char*, uint32_t);
SORVEL_API int f63(uint32_t DeviceID, uint32_t, unsigned char*, uint32_t);
SORVEL_API int f64(uint32_t DeviceID);
SORVEL_API int f75(uint32_t DeviceID, int, _imgacqparams);
SORVEL_API int f79(uint32_t DeviceID, uint32_t, unsigned char*);
SORVEL_API int f80(uint32_t DeviceID, uint32_t, unsigned char*, int, unsigned char);
SORVEL_API int f81(uint32_t DeviceID, _imgacqparams*);
SORVEL_API int f82(uint32_t DeviceID, uint32_t*, int);
SORVEL_API int f83(uint32_t DeviceID, int, uint32_t, unsigned char*, uint32_t, uint32_t);
SORVEL_API int f84(uint32_t DeviceID, uint32_t, unsigned char*);
SORVEL_API int f85(uint32_t DeviceID, unsigned char, unsigned char*, uint32_t, uint32_t*, int);
SORVEL_API int f86(uint32_t DeviceID, uint32_t, uint32_t);
/* f87: the compensation tables are read into or sent from a block of 10240 bytes (5120 on the
 * scanners whose tables are written by blocks); a null block is refused. */
SORVEL_API int f87(uint32_t DeviceID, unsigned char*, unsigned char, unsigned char);
SORVEL_API int f88(uint32_t DeviceID);
SORVEL_API int f89(uint32_t DeviceID, unsigned char*);
SORVEL_API int f90(uint32_t DeviceID, unsigned char);
SORVEL_API int f91(uint32_t DeviceID, int, unsigned char*);
SORVEL_API int f92(uint32_t DeviceID, int, unsigned char*);
SORVEL_API int f93(uint32_t DeviceID, unsigned char*, int);
SORVEL_API int f94(uint32_t DeviceID, int, unsigned char*);
SORVEL_API int f95(uint32_t DeviceID, unsigned char*, int, unsigned char);
SORVEL_API int f96(uint32_t DeviceID);
SORVEL_API int f97(uint32_t DeviceID);
SORVEL_API void f100();
SORVEL_API int f101(uint32_t DeviceID);
SORVEL_API int f104(uint32_t DeviceID);
SORVEL_API int f105(uint32_t DeviceID, uint32_t, void*, uint32_t);
SORVEL_API int f106(uint32_t DeviceID, uint32_t, void*, uint32_t);
SORVEL_API int f107(uint32_t DeviceID, uint32_t, void*, uint32_t);
SORVEL_API int f108(uint32_t DeviceID, uint32_t);
SORVEL_API int f109(uint32_t DeviceID, unsigned char, uint32_t*, uint32_t);
SORVEL_API int f110(uint32_t DeviceID, uint32_t*, uint32_t, int);
SORVEL_API int f111(uint32_t DeviceID, uint32_t, void*, uint32_t);
SORVEL_API int f112(uint32_t DeviceID, uint32_t*, uint32_t, uint32_t*, uint32_t*);
SORVEL_API int f113(uint32_t DeviceID, uint32_t*, uint32_t);
SORVEL_API int f115(uint32_t DeviceID, uint32_t*);
SORVEL_API int f116(uint32_t DeviceID, unsigned char*);
SORVEL_API int f117(uint32_t DeviceID, unsigned char*);
SORVEL_API int f118(uint32_t DeviceID, unsigned char*);
SORVEL_API int f119(uint32_t DeviceID, unsigned char*);
SORVEL_API int f121(uint32_t DeviceID, unsigned short, unsigned char*, uint32_t*);
SORVEL_API int f122(uint32_t DeviceID, uint32_t, unsigned char*, uint32_t*);
SORVEL_API int f123(uint32_t DeviceID, double*, uint32_t, uint32_t*);
SORVEL_API int f124(uint32_t DeviceID, unsigned char*, unsigned char);
SORVEL_API int f125(uint32_t DeviceID, uint32_t, void*, uint32_t);
SORVEL_API int f126(uint32_t DeviceID, char*, uint32_t);
SORVEL_API int f127(uint32_t DeviceID, uint32_t, uint32_t, uint32_t, uint32_t*);
SORVEL_API int f128(uint32_t DeviceID, uint32_t);
SORVEL_API int f129(uint32_t DeviceID, unsigned char, uint32_t*, uint32_t*);
SORVEL_API int f130(uint32_t DeviceID, char*, unsigned char);
SORVEL_API int f131(uint32_t DeviceID, unsigned char, unsigned char);
SORVEL_API int f132(uint32_t DeviceID, uint32_t, uint32_t*);
SORVEL_API int f133(uint32_t DeviceID, unsigned short, unsigned short, unsigned char*, uint32_t);
SORVEL_API int f134(uint32_t DeviceID, uint32_t, unsigned char*, uint32_t*);
SORVEL_API int f135(uint32_t DeviceID, unsigned char*, uint32_t);
SORVEL_API int f136(uint32_t DeviceID, unsigned char*, uint32_t);
SORVEL_API int f391(uint32_t DeviceID, int);
SORVEL_API int f888(uint32_t DeviceID, unsigned char, unsigned char, unsigned char*, unsigned char*);
SORVEL_API int f8001(uint32_t DeviceID, unsigned char*, uint32_t);
SORVEL_API int f8002(uint32_t DeviceID, unsigned char*, uint32_t);
SORVEL_API int f8003(uint32_t DeviceID, uint32_t*, unsigned char);
SORVEL_API int f8004(uint32_t DeviceID, uint32_t*, unsigned char);
SORVEL_API int f8005(uint32_t DeviceID);
SORVEL_API int f8006(uint32_t DeviceID, unsigned char*, unsigned char*, unsigned short*);
SORVEL_API uint32_t en001(uint32_t DeviceID, uint32_t, unsigned char*, uint32_t);
SORVEL_API int ft919(uint32_t DeviceID, unsigned short, unsigned char*, uint32_t*);

#endif /* __cplusplus */

#endif /* SORVEL_API_H */
