#pragma once
// The program's windows over a program folder of the test's own: an empty data folder in it and
// its own configuration file, all removed with the folder; the database unit runs for the suite.
#include "TempFolder.h"
#include "app/BrinovaAPI.h"
#include "app/BrinovaDB.h"

#include <gtest/gtest.h>

#include <string>

class ProgramFolderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartBrinovaDB()); }
    static void TearDownTestSuite() { StopBrinovaDB(); }

    void SetUp() override {
        SetProgramFolder(root + "/");
        SetConfigurationFile(root + "/zelplus.ini");
        ASSERT_TRUE(EnsureDataFolder());
    }
    void TearDown() override {
        SetProgramFolder("");
        SetConfigurationFile("zelplus.ini");
    }

    test::TempFolder scratch;
    const std::string root = scratch.Path();
};
