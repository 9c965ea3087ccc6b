#pragma once
// A test fixture for code that reads the setup file: each test gets its own installation root,
// named to the library through QV_INSTALL_ROOT, and a clean library state before and after.
#include "QV.h"
#include "cgi_runner.h"

#include <gtest/gtest.h>

#include <stdlib.h>

class QVSetup : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QV_INSTALL_ROOT", root.path().c_str(), 1);
        QV_Reset();
    }
    void TearDown() override {
        unsetenv("QV_INSTALL_ROOT");
        QV_Reset();
    }
    TempRoot root;
};
