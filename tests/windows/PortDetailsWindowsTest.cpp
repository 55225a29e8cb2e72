// The ports' descriptions from device records that the test writes into the Wine prefix's
// registry, and the reason given for each way an open fails on Windows. Wine gives a port to
// several programs at once, so a port held by another program is tested through the mapping
// from the system's error numbers.

#include <gtest/gtest.h>

#include <windows.h>

#include "ports/PortDetails.h"
#include "ports/PortFailure.h"
#include "serial/rs232.h"
#include "support/RegistryTool.h"

namespace
{
const char* const kUsbDevices = "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0403&PID_6001";
const char* const kRecord = "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0403&PID_6001\\A50285BI";
const char* const kPortsClass = "{4d36e978-e325-11ce-bfc1-08002be10318}";
// A list of strings ending in an empty one (the literal's own NUL).
const char kHardwareIds[] = "USB\\VID_0403&PID_6001&REV_0600\0USB\\VID_0403&PID_6001\0";

// A USB serial adapter's device record, as the system writes one for COM5; removed again.
class DeviceRecord
{
public:
    DeviceRecord()
    {
        const std::string record = kRecord;
        m_written = SetRegistryValue(HKEY_LOCAL_MACHINE, record, "ClassGUID", REG_SZ,
                                     SzData(kPortsClass)) &&
                    SetRegistryValue(HKEY_LOCAL_MACHINE, record, "FriendlyName", REG_SZ,
                                     SzData("USB Serial Port (COM5)")) &&
                    SetRegistryValue(HKEY_LOCAL_MACHINE, record, "Mfg", REG_SZ, SzData("FTDI")) &&
                    SetRegistryValue(HKEY_LOCAL_MACHINE, record, "Service", REG_SZ,
                                     SzData("FTDIBUS")) &&
                    SetRegistryValue(HKEY_LOCAL_MACHINE, record, "HardwareID", REG_MULTI_SZ,
                                     std::string(kHardwareIds, sizeof kHardwareIds)) &&
                    SetRegistryValue(HKEY_LOCAL_MACHINE, record + "\\Device Parameters",
                                     "PortName", REG_SZ, SzData("COM5"));
    }
    ~DeviceRecord() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kUsbDevices); }
    DeviceRecord(const DeviceRecord&) = delete;
    DeviceRecord& operator=(const DeviceRecord&) = delete;

    bool Written() const { return m_written; }

private:
    bool m_written = false;
};
} // namespace

TEST(WindowsPortDetails, APortWithADeviceRecordIsDescribedAndOneWithoutIsItsNameAlone)
{
    DeviceRecord record;
    ASSERT_TRUE(record.Written());
    // The table's names in another letter case still find their records.
    PortList ports = {{"COM1", "\\Device\\Serial0"}, {"com5", "\\Device\\Serial4"}};
    DescribePorts(ports);
    ASSERT_EQ(2u, ports.size());

    EXPECT_EQ("COM1", PortItemText(ports[0]));
    EXPECT_EQ("com5 (USB Serial Port)", PortItemText(ports[1]));
    EXPECT_EQ("com5\nDescription: USB Serial Port\nManufacturer: FTDI\n"
              "USB vendor:product: 0403:6001\nSerial number: A50285BI\nDriver: FTDIBUS",
              PortTooltipText(ports, 1));
    EXPECT_EQ("COM1\nNo details known (a built-in port, or one the system does not describe)",
              PortTooltipText(ports, 0));
}

TEST(WindowsPortFailure, EachErrorNumberOfAnOpenGetsItsReason)
{
    struct Row
    {
        DWORD error;
        PortFailureKind kind;
        const char* reason;
    };
    const Row rows[] = {
        {ERROR_ACCESS_DENIED, PortFailureKind::Busy,
         "COM7 is in use by another program. Close that program, then try again."},
        {ERROR_SHARING_VIOLATION, PortFailureKind::Busy,
         "COM7 is in use by another program. Close that program, then try again."},
        {ERROR_FILE_NOT_FOUND, PortFailureKind::Gone,
         "COM7 is not there: the adapter was unplugged, or the system gave it another name. "
         "Plug it in, choose the port again from the list, then try again."},
        {ERROR_DEVICE_NOT_CONNECTED, PortFailureKind::Gone,
         "COM7 is not there: the adapter was unplugged, or the system gave it another name. "
         "Plug it in, choose the port again from the list, then try again."},
        {ERROR_GEN_FAILURE, PortFailureKind::OtherOpen,
         "COM7 could not be opened or set up: the system's words (error 31). Check the adapter "
         "and its cable, then try again."},
    };
    for (const Row& row : rows)
    {
        LinkFailure link;
        link.systemError = static_cast<int>(row.error);
        link.systemMessage = "the system's words (error " + std::to_string(row.error) + ")";
        const PortFailure failure = DiagnoseOpenFailure("\\\\.\\COM7", link);
        EXPECT_EQ(row.kind, failure.kind) << row.error;
        EXPECT_EQ(row.reason, ExplainFailure(failure)) << row.error;
    }
}

TEST(WindowsPortFailure, AMissingPortIsReportedAsGoneFromARealOpen)
{
    rs232 link;
    ASSERT_FALSE(link.Open("\\\\.\\COM197", 1200, 8, 0, 0));
    const PortFailure failure = DiagnoseOpenFailure(link.PortName(), link.Failure());
    EXPECT_EQ(PortFailureKind::Gone, failure.kind) << failure.systemMessage;
    EXPECT_EQ("COM197 is not there: the adapter was unplugged, or the system gave it another "
              "name. Plug it in, choose the port again from the list, then try again.",
              ExplainFailure(failure));
}
