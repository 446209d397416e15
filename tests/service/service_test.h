// The fixture of the service's tests: a fresh service of its own (data folder, certificates,
// database) for every test, and a client that trusts only its authority.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "service_client.h"
#include "test_service.h"

class ServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        service_ = TestService::Start();
        ASSERT_TRUE(service_);
        client_ = std::make_unique<ServiceClient>(*service_);
    }

    std::unique_ptr<TestService> service_;
    std::unique_ptr<ServiceClient> client_;
};
