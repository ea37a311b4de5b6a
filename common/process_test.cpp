#include "common/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/atomic_file.h"
#include "common/error_report.h"
#include "common/serial_ports.h"
#include "common/testing/temp_folder.h"

namespace tolvo {
namespace {

bool AppearsWithin(const std::string& path, std::chrono::milliseconds limit) {
    for (auto waited = std::chrono::milliseconds(0); waited < limit;
         waited += std::chrono::milliseconds(10)) {
        if (PathExists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return PathExists(path);
}

TEST(StartProcess, PassesArgumentsLiterallyWithoutAShell) {
    const TempFolder folder;
    // A shell would run the second command; touch makes a file of that literal name instead.
    const std::string odd = folder / "a; touch pwned $(id)";
    const Result<pid_t> pid = StartProcess({"touch", odd});
    ASSERT_TRUE(pid.ok()) << pid.error();
    EXPECT_TRUE(AppearsWithin(odd, std::chrono::seconds(5)));
    EXPECT_FALSE(PathExists("pwned"));
}

TEST(StartProcess, SaysWhyAProgramDidNotStart) {
    const Result<pid_t> missing = StartProcess({"/nonexistent/program", "x"});
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("/nonexistent/program"), std::string::npos);
    EXPECT_FALSE(StartProcess({}).ok());
}

TEST(StartProcessIn, StartsTheProgramInTheFolderAndRefusesAMissingOne) {
    const TempFolder folder;
    const std::string inner = folder.MakeFolder("in 'it' 100%");
    ASSERT_TRUE(StartProcessIn({"touch", "made"}, inner).ok());
    EXPECT_TRUE(AppearsWithin(inner + "/made", std::chrono::seconds(10)));
    EXPECT_FALSE(StartProcessIn({"touch", "made"}, folder / "missing").ok());
}

TEST(RunProgram, FeedsTheInputAndCollectsOutputErrorAndStatus) {
    // More than a pipe holds, both ways at once, so neither side may wait for the other.
    const std::string input(200000, 'x');
    const Result<ProgramOutput> run =
        RunProgram({"/bin/sh", "-c", "cat; echo said >&2; exit 4"}, input, 10000);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->out, input);
    EXPECT_EQ(run->err, "said\n");
    EXPECT_EQ(run->exitStatus, 4);
}

TEST(RunProgram, StopsAProgramThatDoesNotEndAndSaysWhyOneDidNotStart) {
    const Result<ProgramOutput> hung = RunProgram({"sleep", "30"}, {}, 200);
    ASSERT_FALSE(hung.ok());
    EXPECT_EQ(hung.error(), "sleep did not end within 200 ms and was stopped");
    const Result<ProgramOutput> missing = RunProgram({"/no/such/program"}, {}, 1000);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("/no/such/program"), std::string::npos);
}

TEST(ListRunningPrograms, FindsThisProcessByItsExecutableName) {
    const std::vector<RunningProgram> found = ListRunningPrograms("common_test");
    bool self = false;
    for (const RunningProgram& program : found)
        self |= program.pid == getpid();
    EXPECT_TRUE(self);
    EXPECT_TRUE(ListRunningPrograms("no-such-program-name-here").empty());
}

TEST(ErrorReportText, JoinsNumberDescriptionAndSource) {
    EXPECT_EQ(ErrorReportText(53, "File not found", " [Source: tolvoGSM - LoadComDetails]"),
              "Error 53\r\nFile not found\r\n [Source: tolvoGSM - LoadComDetails]");
    EXPECT_EQ(SourceTag("QuiboSMS", "CreateOUTMsg"), "[Source: QuiboSMS - CreateOUTMsg]");
}

TEST(SerialDevicePath, MapsPortsThroughSerialPortsXml) {
    const TempFolder install;
    EXPECT_EQ(*SerialDevicePath(install.path(), 3), "/dev/ttyS2");  // no file
    EXPECT_TRUE(CheckSerialPorts(install.path()).ok());
    install.Write("serialports.xml",
                  "<SerialPorts><COM1> /dev/ttyUSB0 </COM1><COM2></COM2></SerialPorts>");
    EXPECT_EQ(*SerialDevicePath(install.path(), 1), "/dev/ttyUSB0");
    EXPECT_EQ(*SerialDevicePath(install.path(), 2), "/dev/ttyS1");
    EXPECT_EQ(*SerialDevicePath(install.path(), 12), "/dev/ttyS11");
    EXPECT_TRUE(CheckSerialPorts(install.path()).ok());
}

TEST(SerialDevicePath, RefusesAFileThatIsThereButBroken) {
    for (const char* broken : {"<SerialPorts><COM1>/dev/ttyUSB0</COM1>", "", "COM1=/dev/ttyUSB0",
                               "<?xml version=\"1.0\"?><SerialPorts/>"}) {
        SCOPED_TRACE(broken);
        const TempFolder install;
        install.Write("SerialPorts.xml", broken);
        const Result<std::string> device = SerialDevicePath(install.path(), 1);
        ASSERT_FALSE(device.ok()) << *device;
        EXPECT_NE(device.error().find("SerialPorts.xml: "), std::string::npos) << device.error();
        EXPECT_EQ(CheckSerialPorts(install.path()).error(), device.error());
    }
}

}  // namespace
}  // namespace tolvo
