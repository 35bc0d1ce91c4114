// Basic-mode protocol: device search, measurement replies, the measurement
// table and files, and the extended-mode connection.
#pragma once

class ObslugaUART {
public:
    virtual ~ObslugaUART() = default;
    void SearchDevice();
    void QueueMeasureCommand();
    void CheckLinkActivity();
    void PollMeasurementReply();
    void ClearMeasurementTable(int mode);
    void ConnectExtended();
    void PollExtendedReply();
};
