(function () {
  window.VelmoSocial = {};
})();
