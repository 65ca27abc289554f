// What the printer part asks of its device beyond the scanner's commands and the pipeline's
// face (the event the bridge thread delivers to the host, the print-job ring): the printer
// switches in force, the wait for the scanner's data channels, the overrides and the settings.
// The run's current document and a printer failure in the run are the feeding machine's, which
// the printer part is given itself.
#pragma once

#include <cstdint>

#include "device/DocTypeParameters.h"
#include "framework/PipelineDevice.h"

class CParamsOverride;
struct RegistryParams;

class IPrinterDevice : public virtual IPipelineDevice {
public:
    virtual PrinterSwitches PrinterSettings() const = 0;
    // 1 once the scanner's data channels can take print data; 0 when they stayed busy.
    virtual int WaitUsbChannelsFree() = 0;
    virtual int FirmwareSwitchAlign(uint32_t argument) = 0;
    virtual int SendFrankingStampParameter(uint32_t value) = 0;
    // The registry overrides (null when none could be opened).
    virtual CParamsOverride* ParameterOverrides() = 0;
    virtual const RegistryParams* RegistrySettings() const = 0;
    // The ultrasonic double-feed logging switch: while it is on the printer sequence is kept.
    virtual bool UltrasoundDfdLogging() const = 0;
    virtual uint32_t StatusWord() const = 0;
    virtual int ReadSorterError(int line) = 0;
    virtual uint32_t SorterErrorWord() const = 0;
    // The document being fed is a card.
    virtual bool FeedingCard() const = 0;
    // The scanner's multi-line printer has a maintenance station (clean, cap, purge).
    virtual bool HasMaintenanceStation() const = 0;
    // The run's speed limit in documents per minute.
    virtual uint32_t SpeedLimit() const = 0;

protected:
    ~IPrinterDevice() = default;
};
