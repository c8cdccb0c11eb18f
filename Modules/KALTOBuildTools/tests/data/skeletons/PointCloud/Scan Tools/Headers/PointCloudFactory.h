//////////////////////////////////////////////////////////
// PointCloudFactory of Scan Tools
// Authors: Test Author
// Included in API: True
//////////////////////////////////////////////////////////


#pragma once
#include "FormatHub/Headers/FormatHub.h"
#include "Base/Headers/File.h"
namespace KALTO
{
	class Model;
	class Log;
	// An incomplete type is enough to declare factoryFeatures returning it by value; the
	// definition and callers need the full class.
	class FactoryFeatures;
	class PointCloudFactory : public FormatHub
	{
	public:
		// Creates the instance on the first call and returns the same pointer from then on; it is
		// never deleted. The constructor is protected, so outside code obtains the factory here.
		static PointCloudFactory* DefaultFactory();
	protected:
		PointCloudFactory();
		void getSupportedFormats(Buffer<FileFormat>& formats, bool is_read) final override;
		String getIcon(const File & file) final override;
		bool readFile(FactoryParameters & file) final override;
		bool canRead(const File& file) final override;
		bool canWrite(const File& file) final override;
		bool writeFile(FactoryParameters&) final override;
		bool isAutoEnabled() const final override;
		FactoryOptions defaultReadOptions(const FactoryParameters & file) const final override;
		FactoryOptions defaultWriteOptions(const FactoryParameters & file) const final override;
		Buffer<UUID> filterModelsToExport(Buffer<UUID> models_to_check, const DesignObjectLookup* lookup, const FileFormat& export_format) const final override;
		// Left without final, unlike the other overrides, so a subclass can still replace it.
		FactoryFeatures factoryFeatures(const FactoryParameters& file, bool is_import) const override;
		bool determineExtension(const File& file, String & extension) final override;
	};
}
